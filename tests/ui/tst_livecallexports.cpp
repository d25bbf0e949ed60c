// The Markdown the call page's tabs copy to the clipboard, byte for byte, with
// the export date fixed (clock, time zone and locale); and copies that have
// nothing to copy leave the clipboard alone.
#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

#include "livecallrig.h"
#include "ui/livecall/actionstabmodel.h"
#include "ui/livecall/summarytabmodel.h"
#include "ui/livecall/transcripttabmodel.h"

namespace {
QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

void setClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

QVariantMap segment(const QString &speaker, const QString &text)
{
    return QVariantMap{{"isPartial", false},
                       {"segments", QVariantList{QVariantMap{{"speaker", speaker}, {"text", text}}}}};
}
} // namespace

class LiveCallExportsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        Console::setSink([](const QString &) {});
    }

    void summary_data()
    {
        QTest::addColumn<QString>("analysis");
        QTest::addColumn<QStringList>("heard");
        QTest::addColumn<QString>("golden");
        QStringList seven;
        for (int i = 1; i <= 7; ++i)
            seven << QStringLiteral("Line %1").arg(i);
        // Five of the seven latest transcript texts, oldest first.
        QTest::newRow("full analysis") << "analysis_renewal.json" << seven << "summary_full.md";
        QTest::newRow("no analysis yet") << QString() << QStringList{"Hello there", "Shall we start?"}
                                         << "summary_no_analysis.md";
        // The placeholder overview counts as none; no key points, no section.
        QTest::newRow("placeholder overview, nothing heard")
            << "analysis_placeholder_overview.json" << QStringList() << "summary_placeholder_overview.md";
    }
    void summary()
    {
        QFETCH(QString, analysis);
        QFETCH(QStringList, heard);
        QFETCH(QString, golden);
        LiveCallRig rig;
        if (!analysis.isEmpty())
            rig.analyse(LiveCallRig::json(analysis));
        for (const QString &text : heard)
            rig.hear(text);
        SummaryTabModel tab;
        tab.setController(rig.controller.get());
        tab.setStamp(rig.stamp());

        tab.copySummaryToClipboard();
        QCOMPARE(clipboardText(), LiveCallRig::text(golden));
        QVERIFY(tab.copyFeedback()->showCopyFeedback());
    }

    void transcript()
    {
        LiveCallRig rig;
        const QList<QPair<QString, QString>> lines{
            {"Dana", "Thanks for making time today."},
            {"unknown", "Who joined?"},
            {"", "Background noise"},
            {"You", "Forty seats, *as agreed*."},
            {"Unknown", "A capital U keeps the name."},
            {"local", "Recognised on this device."},
        };
        for (const auto &line : lines)
            rig.transcript.handleTranscription(segment(line.first, line.second));
        rig.settle();
        TranscriptTabModel tab;
        tab.setViewModel(&rig.transcript);
        tab.setStamp(rig.stamp());

        tab.copyTranscriptToClipboard();
        QCOMPARE(clipboardText(), LiveCallRig::text("transcript.md"));
    }

    // The list shows ten; the export holds every segment.
    void transcriptExportHoldsTheWholeCall()
    {
        LiveCallRig rig;
        for (int i = 1; i <= 25; ++i)
            rig.transcript.handleTranscription(segment("Dana", QStringLiteral("Line %1").arg(i)));
        rig.settle();
        TranscriptTabModel tab;
        tab.setViewModel(&rig.transcript);
        tab.setStamp(rig.stamp());

        tab.copyTranscriptToClipboard();
        const QString document = clipboardText();
        QCOMPARE(document.count(QStringLiteral("**Dana:** ")), 25);
        QVERIFY(document.contains(QStringLiteral("**Dana:** Line 1\n\n**Dana:** Line 2\n\n")));
        QVERIFY(document.endsWith(QStringLiteral("**Dana:** Line 25\n\n")));
    }

    void actionItems_data()
    {
        QTest::addColumn<QString>("analysis");
        QTest::addColumn<QString>("golden");
        // Low, high, medium, medium in the backend's order; Markdown in a
        // description goes in unescaped; absent assignee and deadline lines.
        QTest::newRow("mixed priorities") << "analysis_renewal.json" << "action_items_mixed.md";
        QTest::newRow("empty duration") << "analysis_placeholder_overview.json" << "action_items_empty_duration.md";
    }
    void actionItems()
    {
        QFETCH(QString, analysis);
        QFETCH(QString, golden);
        LiveCallRig rig;
        rig.analyse(LiveCallRig::json(analysis));
        ActionsTabModel tab;
        tab.setController(rig.controller.get());
        tab.setStamp(rig.stamp());

        tab.copyActionItems();
        QCOMPARE(clipboardText(), LiveCallRig::text(golden));
        QVERIFY(tab.copyFeedback()->showCopyFeedback());
    }

    // Nothing to copy: the clipboard keeps what it held and no "Copied!" shows.
    void nothingToCopy_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<bool>("withController");
        QTest::newRow("summary without a call controller") << "summary" << false;
        QTest::newRow("transcript without segments") << "transcript" << true;
        QTest::newRow("actions without an analysis") << "actions" << true;
        QTest::newRow("actions without a call controller") << "actions" << false;
    }
    void nothingToCopy()
    {
        QFETCH(QString, tab);
        QFETCH(bool, withController);
        LiveCallRig rig;
        setClipboard(QStringLiteral("kept"));
        CopyFeedback *feedback = nullptr;
        if (tab == QLatin1String("summary")) {
            auto *model = new SummaryTabModel(this);
            model->setController(withController ? rig.controller.get() : nullptr);
            QVERIFY(!model->copyFeedback()->isEnabled());
            model->copySummaryToClipboard();
            feedback = model->copyFeedback();
        } else if (tab == QLatin1String("transcript")) {
            auto *model = new TranscriptTabModel(this);
            model->setViewModel(&rig.transcript);
            QVERIFY(!model->copyFeedback()->isEnabled());
            model->copyTranscriptToClipboard();
            feedback = model->copyFeedback();
        } else {
            auto *model = new ActionsTabModel(this);
            model->setController(withController ? rig.controller.get() : nullptr);
            QVERIFY(!model->copyFeedback()->isEnabled());
            model->copyActionItems();
            feedback = model->copyFeedback();
        }
        QCOMPARE(clipboardText(), QStringLiteral("kept"));
        QVERIFY(!feedback->showCopyFeedback());
        QCOMPARE(feedback->text(), QStringLiteral("Copy"));
        delete feedback->parent();
    }
};

QTEST_MAIN(LiveCallExportsTest)
#include "tst_livecallexports.moc"
