#pragma once

#include "capture/zudicontroller.h"
#include "ui/chat/chatplace.h"
#include "ui/chat/commentsmodel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the user left on the call page during a call: the notes of its
// Comments tab (a note being written included), the chat's unsent text and
// where the chat was scrolled. They belong to the call, not to the page,
// which is made anew each time it is shown (the chat's own banner sends the
// user to Integrations mid-call): the page picks them up again. They stay
// once the call has ended, to be read, and are cleared when the next call
// starts.
class LiveCallDrafts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ZudiController *zudiController READ zudiController WRITE setZudiController NOTIFY zudiControllerChanged)
    Q_PROPERTY(CommentsModel *comments READ comments CONSTANT)
    Q_PROPERTY(QString chatText READ chatText WRITE setChatText NOTIFY chatTextChanged)
    // Where the chat's list stands.
    Q_PROPERTY(ChatPlace *chatPlace READ chatPlace CONSTANT)

public:
    explicit LiveCallDrafts(QObject *parent = nullptr);
    ~LiveCallDrafts() override;

    // Its calls clear the drafts as they start.
    ZudiController *zudiController() const { return m_zudiController; }
    void setZudiController(ZudiController *controller);

    CommentsModel *comments() const { return m_comments; }
    QString chatText() const { return m_chatText; }
    void setChatText(const QString &text);
    ChatPlace *chatPlace() const { return m_chatPlace; }

    // A new call: no notes, nothing typed, the chat at its newest.
    void clear();

Q_SIGNALS:
    void zudiControllerChanged();
    void chatTextChanged();

private:
    CommentsModel *m_comments;
    QPointer<ZudiController> m_zudiController;
    ChatPlace *m_chatPlace;
    QString m_chatText;
};
