/*
 * Holds the chat lines as a flat Qt list model and exposes each ChatMessage field, plus derived
 * flags and the split suggestion text, as a named QML role. Writers go through append, replace,
 * removeAt, removeId and setMessages, which wrap every change in the model's begin/end or
 * dataChanged notifications and emit countChanged when the row count moves. indexOfId and
 * indexOfMessageId find rows by a linear scan.
 */
#include "agent/chatmessagelistmodel.h"

#include <QVariantList>

ChatMessageListModel::ChatMessageListModel(QObject *parent) : QAbstractListModel(parent) {}

int ChatMessageListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invalid root index has children.
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant ChatMessageListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes and any index with a parent, so the row is always in range for at().
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChatMessage &message = m_messages.at(index.row());
    switch (role) {
    case IdRole: return message.id;
    case Qt::DisplayRole:
    // Plain views reading the display role get the same text as the content role.
    case ContentRole: return message.content;
    case IsFromUserRole: return message.isFromUser;
    case TimestampRole: return message.timestamp;
    // Absent becomes an empty string, since QML has no optional.
    case MessageIdRole: return message.messageId.value_or(QString());
    case ToolCallsRole: {
        QVariantList calls;
        for (const ToolZudi &call : message.toolCalls.value_or(QList<ToolZudi>()))
            calls.append(call.toVariantMap());
        return calls;
    }
    case ToolResultsRole: {
        QVariantList results;
        for (const ToolResult &result : message.toolResults.value_or(QList<ToolResult>()))
            results.append(result.toVariantMap());
        return results;
    }
    case HasToolCallsRole: return message.toolCalls && !message.toolCalls->isEmpty();
    case HasToolResultsRole: return message.toolResults && !message.toolResults->isEmpty();
    // An empty QVariant reaches QML as undefined, distinguishing "no time reported" from zero
    // seconds.
    case ProcessingTimeRole: return message.processingTime ? QVariant(*message.processingTime) : QVariant();
    case IsLoadingRole: return message.isLoading;
    case IsPendingToolApprovalRole: return message.isPendingToolApproval;
    case IsAgentSuggestionRole: return message.isAgentSuggestion();
    case LeadRole: return message.lead();
    case BodyRole: return message.body();
    default: return {};
    }
}

QHash<int, QByteArray> ChatMessageListModel::roleNames() const
{
    return {
        {IdRole, "id"},
        {ContentRole, "content"},
        {IsFromUserRole, "isFromUser"},
        {TimestampRole, "timestamp"},
        {MessageIdRole, "messageId"},
        {ToolCallsRole, "toolCalls"},
        {ToolResultsRole, "toolResults"},
        {HasToolCallsRole, "hasToolCalls"},
        {HasToolResultsRole, "hasToolResults"},
        {ProcessingTimeRole, "processingTime"},
        {IsLoadingRole, "isLoading"},
        {IsPendingToolApprovalRole, "isPendingToolApproval"},
        {IsAgentSuggestionRole, "isAgentSuggestion"},
        {LeadRole, "lead"},
        {BodyRole, "body"},
    };
}

qsizetype ChatMessageListModel::indexOfId(const QString &id) const
{
    for (qsizetype row = 0; row < m_messages.size(); ++row) {
        if (m_messages.at(row).id == id)
            return row;
    }
    return -1;
}

qsizetype ChatMessageListModel::indexOfMessageId(const QString &messageId) const
{
    for (qsizetype row = 0; row < m_messages.size(); ++row) {
        // Compares an optional against text, so a line without a messageId never matches; the
        // first match wins.
        if (m_messages.at(row).messageId == messageId)
            return row;
    }
    return -1;
}

void ChatMessageListModel::append(const ChatMessage &message)
{
    const int row = int(m_messages.size());
    // The insert must be announced before the list changes and closed after it, or attached views
    // read stale rows.
    beginInsertRows(QModelIndex(), row, row);
    m_messages.append(message);
    endInsertRows();
    Q_EMIT countChanged();
}

void ChatMessageListModel::replace(qsizetype row, const ChatMessage &message)
{
    // Out-of-range rows are ignored quietly, as in removeAt.
    if (row < 0 || row >= m_messages.size())
        return;
    m_messages[row] = message;
    const QModelIndex changed = index(int(row));
    Q_EMIT dataChanged(changed, changed);
}

void ChatMessageListModel::removeAt(qsizetype row)
{
    if (row < 0 || row >= m_messages.size())
        return;
    beginRemoveRows(QModelIndex(), int(row), int(row));
    m_messages.removeAt(row);
    endRemoveRows();
    Q_EMIT countChanged();
}

bool ChatMessageListModel::removeId(const QString &id)
{
    const qsizetype row = indexOfId(id);
    if (row < 0)
        return false;
    removeAt(row);
    return true;
}

void ChatMessageListModel::setMessages(const QList<ChatMessage> &messages)
{
    // Measured before the reset replaces the list. Swapping three lines for three others resets
    // the views but emits no countChanged.
    const bool countChanges = messages.size() != m_messages.size();
    beginResetModel();
    m_messages = messages;
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}
