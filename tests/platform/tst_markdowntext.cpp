// Outside text in the Markdown documents the app writes: a line of it that
// would open a block (heading, list, quote, rule, fence, table, HTML) is
// escaped; its words and line breaks stay.
#include <QtTest>

#include "platform/markdowntext.h"

class MarkdownTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void escapeLineStarts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("startsLine");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain") << "plain words" << true << "plain words";
        QTest::newRow("heading") << "# Title" << true << "\\# Title";
        QTest::newRow("heading without blank") << "#Title" << true << "\\#Title";
        QTest::newRow("quote") << "> said" << true << "\\> said";
        QTest::newRow("bullets") << "- a\n+ b\n* c" << true << "\\- a\n\\+ b\n\\* c";
        QTest::newRow("ordered") << "1. one\n12) twelve" << true << "1\\. one\n12\\) twelve";
        QTest::newRow("ten digits are no list") << "1234567890. x" << true << "1234567890. x";
        QTest::newRow("number in a sentence") << "3 apples. 4. pears" << true << "3 apples. 4. pears";
        QTest::newRow("rules and underlines") << "a\n---\nb\n===\n___" << true << "a\n\\---\nb\n\\===\n\\___";
        QTest::newRow("fences") << "```\ncode\n~~~" << true << "\\```\ncode\n\\~~~";
        QTest::newRow("table, html, reference") << "| a |\n<div>\n[x]: http://y" << true
                                                << "\\| a |\n\\<div>\n\\[x]: http://y";
        QTest::newRow("up to three spaces") << "   # deep" << true << "   \\# deep";
        QTest::newRow("four spaces stay") << "    # code" << true << "    # code";
        QTest::newRow("inline marks stay") << "a **b** _c_ `d` # e" << true << "a **b** _c_ `d` # e";
        QTest::newRow("first line after a label") << "# id\n# next" << false << "# id\n\\# next";
        QTest::newRow("CR LF and CR") << "a\r\n# b\r- c" << true << "a\r\n\\# b\r\\- c";
        QTest::newRow("blank lines") << "\n\n" << true << "\n\n";
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("non-ASCII digits are no list") << QString::fromUtf8("١. x") << true << QString::fromUtf8("١. x");
    }

    void escapeLineStarts()
    {
        QFETCH(QString, text);
        QFETCH(bool, startsLine);
        QTEST(MarkdownText::escapeLineStarts(text, startsLine), "expected");
    }
};

QTEST_GUILESS_MAIN(MarkdownTextTest)
#include "tst_markdowntext.moc"
