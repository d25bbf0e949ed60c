#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>

// Hands "lumenquay://oauth/callback" redirects to the sign-in that is waiting
// for them. Any program of the desktop may open a lumenquay:// address, so a
// redirect reaches a sign-in only by the random state that sign-in put into
// its authorization request; an unknown, missing or already used state is
// refused. The one exception: a redirect without a state that carries an
// error, while exactly one sign-in waits, ends that sign-in with the error
// (a provider may drop the state when it refuses); a code is never taken
// without its state. One router serves the process: the redirect arrives process-wide,
// through the URL hand-off of the application.
class MCPOAuthCallbackRouter : public QObject
{
    Q_OBJECT
public:
    using Receiver = std::function<void(const QUrl &callback)>;

    explicit MCPOAuthCallbackRouter(QObject *parent = nullptr);

    static MCPOAuthCallbackRouter &shared();

    // "lumenquay://oauth/callback", by scheme, host and path; the query is not looked at.
    static bool isCallback(const QUrl &url);
    // The redirect's query items read as a form (RFC 6749 §4.1.2): "+" is a
    // blank, then percent-decoded; in order, duplicates kept.
    static QList<QPair<QString, QString>> queryItems(const QUrl &url);
    // The value of the redirect's last "state" item; empty when it has none.
    static QString stateOf(const QUrl &url);

    // The receiver gets the first redirect that carries this state, once.
    void expect(const QString &state, Receiver receiver);
    // No redirect with this state is taken any more.
    void forget(const QString &state);
    bool isExpecting(const QString &state) const { return m_pending.contains(state); }

    // True when a waiting sign-in took the redirect. Refusals are logged
    // without the address: it may carry an authorization code.
    bool handleCallback(const QUrl &url);

private:
    QHash<QString, Receiver> m_pending;
    // The states of redirects already delivered, to tell a replay in the log.
    QStringList m_used;
};
