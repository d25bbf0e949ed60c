/*
 * Filters the chat's message list down to its last shownCount rows, in source order, and adds two
 * roles that QML reads per row. The filter depends on the source's total row count, so every
 * insert, remove or reset in the source triggers a new filtering pass; the proxy's own row signals
 * then drive countChanged. Expanded state is a set of message ids, flipped by toggleExpanded and
 * read through IsExpandedRole.
 */
#include "ui/mini/minichatmessages.h"

#include "agent/chatmessagelistmodel.h"
#include "ui/mini/minichatmodel.h"

// The proxy's own structure signals fire after filtering, so count is re-read only once the shown
// rows have settled.
MiniChatMessages::MiniChatMessages(QObject *parent) : QSortFilterProxyModel(parent)
{
    connect(this, &QAbstractItemModel::rowsInserted, this, &MiniChatMessages::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &MiniChatMessages::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &MiniChatMessages::countChanged);
}

// With 14 messages the first shown row is 4, so rows 4 to 13 (ten) are shown; with 7 it is 0 and
// all seven are shown.
int MiniChatMessages::firstShownRow(int messageCount)
{
    return messageCount >= shownCount ? messageCount - shownCount : 0;
}

// The previous source's three connections are dropped first, so changes in a list that is no
// longer shown cannot refilter this proxy.
void MiniChatMessages::setSourceModel(QAbstractItemModel *model)
{
    for (const QMetaObject::Connection &connection : m_sourceConnections)
        disconnect(connection);
    QSortFilterProxyModel::setSourceModel(model);
    if (model) {
        // A row added or removed at the end moves the window's first row: only
        // a new filtering pass drops or takes in the rows at its start.
        m_sourceConnections[0] = connect(model, &QAbstractItemModel::rowsInserted, this, &MiniChatMessages::refilter);
        m_sourceConnections[1] = connect(model, &QAbstractItemModel::rowsRemoved, this, &MiniChatMessages::refilter);
        m_sourceConnections[2] = connect(model, &QAbstractItemModel::modelReset, this, &MiniChatMessages::refilter);
    }
    Q_EMIT countChanged();
}

void MiniChatMessages::refilter()
{
    // Reruns filterAcceptsRow over every source row with the current total.
    invalidateFilter();
}

bool MiniChatMessages::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // The count is asked of the source on each call, so acceptance always follows the total at
    // filtering time.
    return sourceRow >= firstShownRow(sourceModel()->rowCount(sourceParent));
}

QVariant MiniChatMessages::data(const QModelIndex &index, int role) const
{
    // Computed on each read from the row's body through this proxy's own data, so it follows the
    // current text and is never stored.
    if (role == IsCollapsibleRole)
        return MiniChatModel::isCollapsible(data(index, ChatMessageListModel::BodyRole).toString());
    if (role == IsExpandedRole)
        return isExpanded(data(index, ChatMessageListModel::IdRole).toString());
    return QSortFilterProxyModel::data(index, role);
}

QHash<int, QByteArray> MiniChatMessages::roleNames() const
{
    QHash<int, QByteArray> names = QSortFilterProxyModel::roleNames();
    names.insert(IsCollapsibleRole, QByteArrayLiteral("isCollapsible"));
    names.insert(IsExpandedRole, QByteArrayLiteral("isExpanded"));
    return names;
}

// remove returns false when the id was not in the set, and then it is inserted: one call flips the
// state either way.
void MiniChatMessages::toggleExpanded(const QString &id)
{
    if (!m_expanded.remove(id))
        m_expanded.insert(id);
    // Only shown rows with this id are told that IsExpandedRole changed; an id outside the window
    // stays in the set and changes no row.
    for (int row = 0; row < rowCount(); ++row) {
        const QModelIndex at = index(row, 0);
        if (data(at, ChatMessageListModel::IdRole).toString() == id)
            Q_EMIT dataChanged(at, at, {IsExpandedRole});
    }
}
