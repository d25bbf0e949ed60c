#include "platform/markdowntext.h"

namespace {
// Marks that open a block (heading, quote, list, thematic break, setext
// underline, fence, table, HTML block, link reference) when a line begins with
// them after at most three spaces.
bool opensBlock(QChar c)
{
    switch (c.unicode()) {
    case '#': case '>': case '-': case '+': case '*': case '=': case '_':
    case '`': case '~': case '|': case '<': case '[':
        return true;
    default:
        return false;
    }
}

// Appends one line, escaped as a line start of the document.
void appendEscapedLine(QString &out, QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && i < 4 && line[i] == QLatin1Char(' '))
        ++i;
    // Four spaces make indented text, which no backslash can keep plain; a
    // blank line opens nothing.
    if (i == 4 || i == line.size()) {
        out += line;
        return;
    }
    if (opensBlock(line[i])) {
        out += line.left(i);
        out += QLatin1Char('\\');
        out += line.mid(i);
        return;
    }
    // An ordered-list marker: up to nine digits, then "." or ")".
    qsizetype digits = i;
    while (digits < line.size() && digits - i < 10 && line[digits].isDigit() && line[digits].unicode() < 128)
        ++digits;
    if (digits > i && digits - i <= 9 && digits < line.size()
        && (line[digits] == QLatin1Char('.') || line[digits] == QLatin1Char(')'))) {
        out += line.left(digits);
        out += QLatin1Char('\\');
        out += line.mid(digits);
        return;
    }
    out += line;
}
} // namespace

QString MarkdownText::escapeLineStarts(const QString &text, bool startsLine)
{
    QString out;
    out.reserve(text.size() + 8);
    const QStringView view(text);
    qsizetype start = 0;
    bool first = true;
    while (start <= view.size()) {
        qsizetype end = start;
        while (end < view.size() && view[end] != QLatin1Char('\n') && view[end] != QLatin1Char('\r'))
            ++end;
        const QStringView line = view.mid(start, end - start);
        if (first && !startsLine)
            out += line;
        else
            appendEscapedLine(out, line);
        first = false;
        if (end == view.size())
            break;
        // The line break stays as it was: "\r\n", "\r" or "\n".
        qsizetype next = end + 1;
        if (view[end] == QLatin1Char('\r') && next < view.size() && view[next] == QLatin1Char('\n'))
            ++next;
        out += view.mid(end, next - end);
        start = next;
    }
    return out;
}
