/*
 * Keeps the call's drafts alive across page rebuilds and empties them each time the controller's
 * call goes live. The comments model and chat place are children of this object, so they last
 * exactly as long as the drafts do.
 */
#include "ui/livecall/livecalldrafts.h"

LiveCallDrafts::LiveCallDrafts(QObject *parent)
    : QObject(parent), m_comments(new CommentsModel(this)), m_chatPlace(new ChatPlace(this))
{
}

LiveCallDrafts::~LiveCallDrafts() = default;

void LiveCallDrafts::setZudiController(ZudiController *controller)
{
    if (m_zudiController == controller)
        return;
    if (m_zudiController)
        disconnect(m_zudiController, nullptr, this, nullptr);
    m_zudiController = controller;
    if (controller) {
        // Clears only on the transition to live; when the call ends the drafts stay, to be read.
        connect(controller, &ZudiController::isLiveChanged, this, [this] {
            if (m_zudiController && m_zudiController->isLive())
                clear();
        });
    }
    Q_EMIT zudiControllerChanged();
}

void LiveCallDrafts::setChatText(const QString &text)
{
    if (m_chatText == text)
        return;
    m_chatText = text;
    Q_EMIT chatTextChanged();
}

void LiveCallDrafts::clear()
{
    // The chat is put back to following its newest messages after the notes and the typed text are
    // emptied.
    m_comments->clear();
    setChatText(QString());
    m_chatPlace->follow();
}
