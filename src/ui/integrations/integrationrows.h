#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What the rows of the integrations screen show for a server or an
// integration, decided from plain values so that the tables can be checked
// without a window.
namespace IntegrationRows {

// A remote server as the screen sees it. A missing tool list or status entry
// is not the same as an empty or false one.
struct ServerState
{
    bool isConnected = false;
    std::optional<QStringList> tools;
    std::optional<bool> status;
    bool isConnecting = false;
};

// The status area of a pre-built server's row.
enum class StatusLine {
    toolList,      // the connection indicator and the expandable tool list
    placeholder,   // the indicator and the service's placeholder text
    zeroTools,     // the indicator and "0 tools"
    indicatorOnly, // the indicator alone
    failed,        // "Connection Failed"
    none,
};

bool isPlaceholder(const QString &serverName, const QString &firstTool);
StatusLine prebuiltStatusLine(const QString &serverName, const ServerState &state);

// "Connected" while the last check passed, "Reconnecting" otherwise.
QString connectionIndicatorText(bool status);

struct ConnectLabel
{
    QString icon; // "spinner" or a symbol name
    QString text;
};
ConnectLabel connectButtonLabel(bool isConnecting, std::optional<bool> status);

// The custom row counts placeholders like tool names; empty without a list.
QString customToolCountText(const ServerState &state);
// incomplete: a later page of the server's tool list never came.
QString toolsAvailableText(qsizetype count, bool incomplete = false);

// The chips of a connected server's card: at most five, the rest summed up.
struct ToolChips
{
    QStringList shown;
    QString more; // "+N more", or empty
};
ToolChips toolChips(const QStringList &tools);

// A local integration's row.
enum class LocalState { disconnected, setupRequired, connected };
LocalState localState(bool isEnabled, bool hasValidKey);

// The add sheet's address feedback and its Add button.
enum class FeedbackColor { red, orange, green };
struct URLFeedback
{
    std::optional<QString> message;
    FeedbackColor color = FeedbackColor::red;
};
URLFeedback urlFeedback(const QString &url);
QString colorName(FeedbackColor color);
bool canAdd(const QString &name, const QString &url, const std::optional<QString> &message, FeedbackColor color);
QString descriptionOrDefault(const QString &description);

// Whether a row stays visible for the page's search text: any word of the
// text may be matched by any of the row's fields, all words must match.
bool matchesSearch(const QString &search, const QStringList &fields);

} // namespace IntegrationRows
