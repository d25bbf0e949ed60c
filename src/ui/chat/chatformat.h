#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <optional>

// The small display rules of the chat views, one function each: the bubble's
// meta line, the tool cards, the result cards, the notes' ages, and how much
// of a long text a view lays out at once.
namespace ChatFormat {

// "HH:mm" of the instant in the time zone (24-hour clock).
QString timeText(const QDateTime &instant, const QTimeZone &timeZone);
// "(3.1s)"; empty without a time.
QString processingTimeText(const std::optional<double> &seconds);

// The exact, case-sensitive prefix of an agent suggestion's messageId.
bool isAgentSuggestionId(const QString &messageId);

// Who a bubble speaks for, which decides its colours.
enum class BubbleKind { User, Suggestion, Assistant };
BubbleKind bubbleKind(bool isFromUser, const QString &messageId);

// A tool call's symbol and readable name.
struct ToolPresentation {
    QString symbol;
    QString label;
    bool operator==(const ToolPresentation &) const = default;
};
ToolPresentation toolPresentation(const QString &name);
// Blank-separated words, each with its first letter upper case and the rest
// lower case: "get URL" -> "Get Url".
QString capitalizedWords(const QString &text);

// One argument line of a tool call card: the name and the value as text.
struct ArgumentLine {
    QString name;
    QString value;
    bool operator==(const ArgumentLine &) const = default;
};
// The arguments in ascending code-point order of their names.
QList<ArgumentLine> argumentLines(const QJsonObject &parameters);
// A value as the card shows it: a text as its characters, a number or a
// boolean as written, null as "null", a list or map as compact JSON. Cut
// after valueLimit characters: the card shows one line of it anyway.
QString valueDescription(const QJsonValue &value);
constexpr qsizetype valueLimit = 300;

// A closed result card's text: the first 100 characters as the user sees
// them (grapheme clusters), followed by "..." when there were more.
QString shortResult(const QString &result);
constexpr qsizetype shortResultLength = 100;

// How much of a long text a bubble or an open result card lays out at once,
// and what it says about the rest.
struct TextPreview {
    QString text;         // what is shown
    bool isTruncated = false;
    qsizetype lineCount = 0; // of the whole text
    QString note;         // "Showing the first 200 of 10,000 lines." / "...of 1,048,576 characters."; empty when whole
};
constexpr qsizetype previewCharacters = 4000;
constexpr qsizetype previewLines = 200;
TextPreview preview(const QString &text, qsizetype maxCharacters = previewCharacters,
                    qsizetype maxLines = previewLines);

// A note's age: "just now" below a minute (and for a date in the future),
// then whole minutes "5m ago", hours "3h ago", days "2d ago".
QString relativeTime(const QDateTime &date, const QDateTime &now);
// The author's first character as the user sees it, in upper case.
QString authorInitial(const QString &author);

// "Tool Results (3)", "Comments (2)".
QString countedTitle(const QString &title, qsizetype count);

// The texts, symbols and tones of an approval card, chosen by its messageId:
// an agent suggestion, or a permission request.
struct ApprovalPresentation {
    bool isSuggestion = false;
    QString headerSymbol;
    QString headerTitle;
    QString explanation;
    QString denyText;
    QString approveSymbol;
    QString approveText;
};
ApprovalPresentation approvalPresentation(const QString &messageId);

} // namespace ChatFormat
