#include "ui/chat/chatplace.h"

#include "agent/chatmessagelistmodel.h"

#include <algorithm>

ChatPlace::ChatPlace(QObject *parent) : QObject(parent) {}

void ChatPlace::setMessages(ChatMessageListModel *messages)
{
    if (m_messages == messages)
        return;
    disconnect(m_countLink);
    m_messages = messages;
    if (messages) {
        m_countLink = connect(messages, &ChatMessageListModel::countChanged, this, [this] {
            follow();
            Q_EMIT messageCountChanged();
        });
    }
}

void ChatPlace::keep(int row)
{
    row = std::max(row, -1);
    if (m_keptRow == row)
        return;
    m_keptRow = row;
    Q_EMIT placeChanged();
}

void ChatPlace::viewRested(int topRow, qreal newestBottom, qreal viewBottom)
{
    // An empty conversation has no place to keep.
    if (!m_messages || m_messages->count() == 0)
        return;
    keep(showsNewest(newestBottom, viewBottom) ? -1 : std::max(topRow, 0));
}

bool ChatPlace::showsNewest(qreal newestBottom, qreal viewBottom) const
{
    // Layout puts lines at fractional positions: half a pixel below the view
    // is still in it.
    return newestBottom <= viewBottom + 0.5;
}
