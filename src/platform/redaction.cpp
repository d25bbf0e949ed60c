/*
 * Makes addresses and response bodies fit for logs by replacing the values of secret-looking names
 * with a placeholder that keeps only the value's length. url() rebuilds an address without its
 * user info and runs the query and fragment through redactedItems. bodyExcerpt decodes the start
 * of a body, blanks control characters, then redacts JSON string members and name=value items in
 * two passes; isSecretName decides for both.
 */
#include "platform/redaction.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace {
// Compared without letter case, "_" and "-": "Access_Token", "accessToken"
// and "access-token" are one name.
QString normalized(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c != QLatin1Char('_') && c != QLatin1Char('-'))
            out.append(c.toLower());
    }
    return out;
}

// Counts grapheme clusters, so an e followed by a combining accent counts as one character, as a
// reader sees it.
qsizetype perceivedLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// "a=1&access_token=…" with each secret value redacted; names and the other
// values stay as they were written.
QString redactedItems(const QString &items)
{
    QStringList entries;
    for (const QString &entry : items.split(QLatin1Char('&'))) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        if (equals < 0) {
            entries.append(entry);
            continue;
        }
        // The name is percent-decoded before the check, so access%5Ftoken is caught; the value is
        // decoded before counting, so a%20b reports 3 chars.
        const QString name = QUrl::fromPercentEncoding(entry.left(equals).toUtf8());
        if (Redaction::isSecretName(name))
            entries.append(entry.left(equals + 1)
                           + Redaction::redacted(QUrl::fromPercentEncoding(entry.mid(equals + 1).toUtf8())));
        else
            entries.append(entry);
    }
    return entries.join(QLatin1Char('&'));
}
} // namespace

namespace Redaction {
bool isSecretName(const QString &name)
{
    static const QStringList exact{QStringLiteral("code"), QStringLiteral("authcode"), QStringLiteral("key"),
                                   QStringLiteral("apikey"), QStringLiteral("password"), QStringLiteral("secret"),
                                   QStringLiteral("clientsecret"), QStringLiteral("signature")};
    const QString n = normalized(name);
    // Substring matches catch names such as refresh_token, while short words like code or key must
    // match the whole name, so zipcode stays visible.
    return n.contains(QLatin1String("token")) || n.contains(QLatin1String("secret"))
        || n.contains(QLatin1String("password")) || exact.contains(n);
}

QString redacted(const QString &value)
{
    return QStringLiteral("<redacted, %1 chars>").arg(perceivedLength(value));
}

QString url(const QUrl &url)
{
    // User info is dropped outright; the query and fragment are removed here and rebuilt below.
    QString text = url.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    if (url.hasQuery())
        text += QLatin1Char('?') + redactedItems(url.query(QUrl::FullyEncoded));
    if (url.hasFragment())
        text += QLatin1Char('#') + redactedItems(url.fragment(QUrl::FullyEncoded));
    return text;
}

QString bodyExcerpt(const QByteArray &body)
{
    const QString size = QStringLiteral("<%1 bytes").arg(body.size());
    if (body.isEmpty())
        return size + QLatin1Char('>');
    // Only the start is decoded; a character cut at the end is not an error.
    const QByteArray head = body.left(excerptLength * 4);
    // A UTF-8 character takes at most 4 bytes, so the head holds at least excerptLength characters
    // whenever the body is longer.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(head);
    if (decoder.hasError() && head.size() == body.size())
        return size + QStringLiteral(", not UTF-8 text>");
    if (decoder.hasError()) {
        // Drop a trailing, incomplete character and look again.
        QStringDecoder again(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        qsizetype end = head.size();
        // Steps back over up to three continuation bytes, and end - 1 below drops the lead byte
        // too: a head ending in E2 82, a cut three-byte character, loses both bytes. An error left
        // after that lies inside the text.
        while (end > head.size() - 4 && (uchar(head.at(end - 1)) & 0xC0) == 0x80)
            --end;
        text = again.decode(head.left(end - 1));
        if (again.hasError())
            return size + QStringLiteral(", not UTF-8 text>");
    }
    const bool cut = text.size() > excerptLength || head.size() < body.size();
    text.truncate(excerptLength);
    // Line breaks and other control characters become spaces so the excerpt stays on one log line.
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }

    // "name": "value" pairs of secret members, also a value the cut left open.
    static const QRegularExpression member(QStringLiteral("\"([^\"\\\\]{1,64})\"(\\s*:\\s*)\"((?:[^\"\\\\]|\\\\.)*)(\"?)"));
    // Group 4 is the closing quote, empty when the excerpt ends inside the value, and it is put
    // back as found: {"access_token": "abc"} becomes {"access_token": "<redacted, 3 chars>"}.
    QString redactedText;
    qsizetype at = 0;
    for (auto it = member.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (!isSecretName(match.captured(1)))
            continue;
        redactedText += text.mid(at, match.capturedStart(3) - at) + redacted(match.captured(3)) + match.captured(4);
        at = match.capturedEnd(0);
    }
    redactedText += text.mid(at);
    // name=value items of addresses and form bodies.
    static const QRegularExpression item(QStringLiteral("([?&#]|^)([A-Za-z0-9_.\\-]{1,64})=([^&#\\s\"]*)"));
    // Without multiline mode, ^ matches only at the start of the text, so an item must open the
    // excerpt or follow ?, & or #. For example, a=1&password=xyz keeps a=1 and gives
    // password=<redacted, 3 chars>.
    QString out;
    at = 0;
    for (auto it = item.globalMatch(redactedText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (!isSecretName(match.captured(2)))
            continue;
        out += redactedText.mid(at, match.capturedStart(3) - at) + redacted(match.captured(3));
        at = match.capturedEnd(0);
    }
    out += redactedText.mid(at);
    // The ellipsis marks that either the byte cut or the character cut left something out.
    return size + QStringLiteral(">: ") + out + (cut ? QStringLiteral("…") : QString());
}
} // namespace Redaction
