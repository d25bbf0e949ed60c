/*
 * Turns a call's raw fields into what a history row shows. The direction symbol and the status
 * tone come from comparing lower-cased words. Capitalisation goes code point by code point. The
 * preview falls through the transcript, the summary and the messages in turn. All functions are
 * static and keep no state; the QVariant overload of previewText lets QML hand a call straight in.
 */
#include "ui/history/zudirowformat.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

QString ZudiRowFormat::directionSymbol(const QString &direction)
{
    // Lower-casing first makes "Inbound" and "INBOUND" give the same symbol; an empty or unknown
    // direction falls through to the plain phone symbol.
    const QString lower = direction.toLower();
    if (lower == QLatin1String("inbound"))
        return QStringLiteral("phone.arrow.down.left");
    if (lower == QLatin1String("outbound"))
        return QStringLiteral("phone.arrow.up.right");
    return QStringLiteral("phone");
}

bool ZudiRowFormat::isInbound(const QString &direction)
{
    return direction.toLower() == QLatin1String("inbound");
}

ZudiRowFormat::StatusTone ZudiRowFormat::statusTone(const QString &status)
{
    // Only these three words, in any case, get a colour: "in progress" with a space, or an empty
    // status, ends up Gray.
    const QString lower = status.toLower();
    if (lower == QLatin1String("completed"))
        return StatusTone::Green;
    if (lower == QLatin1String("in_progress"))
        return StatusTone::Blue;
    if (lower == QLatin1String("failed"))
        return StatusTone::Red;
    return StatusTone::Gray;
}

QString ZudiRowFormat::capitalized(const QString &text)
{
    // Working on UCS-4 code points, not UTF-16 units, lets a letter outside the BMP (a surrogate
    // pair) be tested and case-mapped as one character.
    const QList<uint> points = text.toUcs4();
    QString out;
    // A capacity hint only; case mapping may change the length.
    out.reserve(text.size());
    bool afterLetter = false;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const uint c = points.at(i);
        if (QChar::isLetter(c)) {
            // "OUTBOUND": O starts the text and takes title case, and each later letter follows a
            // letter and is lowered, giving "Outbound".
            const uint changed = afterLetter ? QChar::toLower(c) : QChar::toTitleCase(c);
            out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&changed), 1);
            afterLetter = true;
            continue;
        }
        out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
        // The word goes on only when this is an apostrophe (straight or U+2019) right after a
        // letter with a letter next: "rock'n roll" gives "Rock'n Roll", where the space ends the
        // first word.
        const bool apostrophe = c == U'\'' || c == U'\u2019';
        const bool letterFollows = i + 1 < points.size() && QChar::isLetter(points.at(i + 1));
        afterLetter = afterLetter && apostrophe && letterFollows;
    }
    return out;
}

namespace {
// The object a text holds when it is a JSON object, else nothing.
std::optional<QJsonObject> jsonObject(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // A parse error, or JSON whose top level is an array or a scalar, gives nothing, so
    // previewText shows such text as plain text.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// A member that is a string with something in it, trimmed.
std::optional<QString> nonEmptyString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // A missing key, a non-string value such as a number or null, and an empty string all give
    // nothing.
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString().trimmed();
}
} // namespace

QString ZudiRowFormat::previewText(const UserZudiData &call)
{
    if (call.transcription && call.transcription->text && !call.transcription->text->isEmpty()) {
        const QString &text = *call.transcription->text;
        // When the transcript is a JSON object, only its fullText member counts; an object without
        // it falls through to the summary rather than showing raw JSON.
        if (const auto object = jsonObject(text)) {
            if (const auto fullText = nonEmptyString(*object, QStringLiteral("fullText")))
                return *fullText;
        } else if (const QString trimmed = text.trimmed(); !trimmed.isEmpty()) {
            return trimmed;
        }
    }
    if (call.summary && call.summary->content && !call.summary->content->isEmpty())
        return call.summary->content->trimmed();
    // Messages are tried in order and the first usable one wins.
    for (const ZudiConversationMessage &message : call.messages) {
        if (message.content.isEmpty())
            continue;
        // A JSON message prefers fullText over text; an object with neither is skipped, so raw
        // JSON is never shown.
        if (const auto object = jsonObject(message.content)) {
            if (const auto fullText = nonEmptyString(*object, QStringLiteral("fullText")))
                return *fullText;
            if (const auto text = nonEmptyString(*object, QStringLiteral("text")))
                return *text;
            continue;
        }
        if (const QString trimmed = message.content.trimmed(); !trimmed.isEmpty())
            return trimmed;
    }
    return QStringLiteral("No preview available");
}

QString ZudiRowFormat::previewText(const QVariant &call)
{
    // A QVariant that holds no call gives an empty string, not the "No preview available" text.
    return call.canConvert<UserZudiData>() ? previewText(call.value<UserZudiData>()) : QString();
}
