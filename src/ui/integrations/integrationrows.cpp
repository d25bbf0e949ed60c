/*
 * Turns plain server and integration values into what the integrations screen's rows show:
 * status-line kinds, button and indicator texts, tool chips, address feedback colours and search
 * matching. The functions keep no state of their own; besides their arguments they read only
 * MCPRemoteService's placeholder texts and its address validation. prebuiltStatusLine builds on
 * isPlaceholder, and canAdd weighs the message and colour that urlFeedback produced.
 */
#include "ui/integrations/integrationrows.h"

#include "mcp/mcpremoteservice.h"

namespace IntegrationRows {

bool isPlaceholder(const QString &serverName, const QString &firstTool)
{
    // The service puts a placeholder in the first slot of a tool list: the per-server "connecting"
    // text or the shared "no tools" text, and either counts.
    return firstTool == MCPRemoteService::connectingPlaceholder(serverName)
        || firstTool == MCPRemoteService::noToolsPlaceholder();
}

StatusLine prebuiltStatusLine(const QString &serverName, const ServerState &state)
{
    // Comparing the optional with false holds only when an entry is present and false, so a failed
    // last check shows "failed" while a missing or true entry shows nothing.
    if (!state.isConnected)
        return state.status == false ? StatusLine::failed : StatusLine::none;
    // Connected, but the service has no tool-list entry for this server yet: the indicator alone.
    if (!state.tools)
        return StatusLine::indicatorOnly;
    if (state.tools->isEmpty())
        return StatusLine::zeroTools;
    // For example ["search", "fetch"] gives toolList, while a list whose first entry is the
    // connecting text gives placeholder.
    return isPlaceholder(serverName, state.tools->first()) ? StatusLine::placeholder : StatusLine::toolList;
}

QString connectionIndicatorText(bool status)
{
    return status ? QStringLiteral("Connected") : QStringLiteral("Reconnecting");
}

ConnectLabel connectButtonLabel(bool isConnecting, std::optional<bool> status)
{
    if (isConnecting)
        return {QStringLiteral("spinner"), QStringLiteral("Connecting...")};
    // A missing status counts as not failed here, so the plain plus icon shows until a check has
    // actually failed.
    if (status == false)
        return {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("Connect")};
    return {QStringLiteral("plus.circle"), QStringLiteral("Connect")};
}

QString customToolCountText(const ServerState &state)
{
    // Placeholder entries are counted like tool names, so a list holding only the connecting text
    // gives a count of 1.
    if (!state.isConnected || !state.tools)
        return {};
    return QString::number(state.tools->size()) + QStringLiteral(" tools");
}

QString toolsAvailableText(qsizetype count, bool incomplete)
{
    const QString text = QString::number(count) + QStringLiteral(" tools available");
    return incomplete ? text + QStringLiteral(" (the list may be incomplete)") : text;
}

ToolChips toolChips(const QStringList &tools)
{
    constexpr qsizetype shownAtMost = 5;
    ToolChips chips;
    chips.shown = tools.mid(0, shownAtMost);
    // mid keeps a shorter list whole; with seven tools the first five are shown and more reads "+2
    // more", with five or fewer more stays empty.
    if (tools.size() > shownAtMost)
        chips.more = QStringLiteral("+%1 more").arg(tools.size() - shownAtMost);
    return chips;
}

LocalState localState(bool isEnabled, bool hasValidKey)
{
    // A switched-off integration reads as disconnected whatever its key.
    if (!isEnabled)
        return LocalState::disconnected;
    return hasValidKey ? LocalState::connected : LocalState::setupRequired;
}

URLFeedback urlFeedback(const QString &url)
{
    const MCPRemoteService::URLValidation validation = MCPRemoteService::validateMCPServerURL(url);
    URLFeedback feedback{validation.message, validation.isValid ? FeedbackColor::green : FeedbackColor::red};
    // A valid address whose message mentions "Warning" turns orange; valid without a message stays
    // green, invalid is red.
    if (validation.isValid && validation.message && validation.message->contains(QLatin1String("Warning")))
        feedback.color = FeedbackColor::orange;
    return feedback;
}

QString colorName(FeedbackColor color)
{
    switch (color) {
    case FeedbackColor::red: return QStringLiteral("red");
    case FeedbackColor::orange: return QStringLiteral("orange");
    case FeedbackColor::green: return QStringLiteral("green");
    }
    // Reached only for a value outside the three enumerators.
    return QStringLiteral("red");
}

bool canAdd(const QString &name, const QString &url, const std::optional<QString> &message, FeedbackColor color)
{
    if (name.isEmpty() || url.isEmpty())
        return false;
    // Only a red message without "Warning" blocks the button; no message, or an orange or green
    // one, lets it through. For example an invalid address with "Invalid scheme" in red gives
    // false.
    const bool refused = message && !message->contains(QLatin1String("Warning")) && color == FeedbackColor::red;
    return !refused;
}

QString descriptionOrDefault(const QString &description)
{
    return description.isEmpty() ? QStringLiteral("Custom MCP integration") : description;
}

bool matchesSearch(const QString &search, const QStringList &fields)
{
    // simplified collapses runs of whitespace, so "  linear   issue " gives two words; empty or
    // blank text gives none and every row matches.
    const QStringList words = search.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        bool found = false;
        for (const QString &field : fields) {
            // A word may be any case-insensitive substring of a field.
            if (field.contains(word, Qt::CaseInsensitive)) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

} // namespace IntegrationRows
