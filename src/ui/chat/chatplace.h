#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class ChatMessageListModel;

// Where a chat's list of messages stands, the one rule both chat views
// (the call page's and the mini window's) apply. It follows the newest
// message (the list keeps it in view as the view resizes, comes back or its
// rows grow) until the user leaves the newest message's last line out of
// view; from then on it keeps the message at the top of the view (keptRow,
// -1 while it follows). Resting with that line in view again, asking for the
// newest, or a message that comes or goes (also while no list shows the
// conversation) make it follow again. It is held by what outlives the list
// (the call's drafts, the mini window's frame), so that a list made again
// finds its place.
class ChatPlace : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the call's drafts, the mini window's frame or a chat model")
    Q_PROPERTY(bool followsNewest READ followsNewest NOTIFY placeChanged)
    Q_PROPERTY(int keptRow READ keptRow NOTIFY placeChanged)

public:
    explicit ChatPlace(QObject *parent = nullptr);

    // The conversation whose messages, as they come and go, bring it back to
    // the newest. Kept when the view that set it goes.
    void setMessages(ChatMessageListModel *messages);

    int keptRow() const { return m_keptRow; }
    bool followsNewest() const { return m_keptRow < 0; }
    // Keeps this row at the top of the view; -1 follows the newest.
    void keep(int row);

    // The user asked for the newest message ("Latest messages").
    Q_INVOKABLE void follow() { keep(-1); }
    // The list came to rest where the view did not put it: the user moved
    // it (wheel, drag, scroll bar), or the view or its rows changed size
    // while it kept a place. topRow is the message at the top of the view,
    // newestBottom the bottom of the newest message's last line and
    // viewBottom that of the view, both in the list's coordinates
    // (newestBottom infinite while the newest message is not laid out).
    Q_INVOKABLE void viewRested(int topRow, qreal newestBottom, qreal viewBottom);
    // Whether the newest message's last line is in view.
    Q_INVOKABLE bool showsNewest(qreal newestBottom, qreal viewBottom) const;

Q_SIGNALS:
    void placeChanged();
    // A message came or went: the list scrolls to the newest, if any.
    void messageCountChanged();

private:
    QPointer<ChatMessageListModel> m_messages;
    QMetaObject::Connection m_countLink;
    int m_keptRow = -1;
};
