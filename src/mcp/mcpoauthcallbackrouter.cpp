/*
 * Matches sign-in redirects to waiting receivers by their state: expect() registers one, forget()
 * drops it, and handleCallback() checks the address, reads the state from a form-decoded query,
 * and takes the receiver out before calling it, so each is called at most once. Used states are
 * remembered in a short list only to tell a replay in the log; a redirect without a state may end
 * the single waiting sign-in, but only when it carries an error.
 */
#include "mcp/mcpoauthcallbackrouter.h"

#include "mcp/mcplog.h"
#include "platform/processwide.h"

#include <algorithm>


namespace {
// Older states are dropped, so a replay of one of them is logged as an unknown state, yet is
// refused all the same.
constexpr qsizetype usedStatesKept = 64;
}

MCPOAuthCallbackRouter::MCPOAuthCallbackRouter(QObject *parent) : QObject(parent)
{
}

MCPOAuthCallbackRouter &MCPOAuthCallbackRouter::shared()
{
    static MCPOAuthCallbackRouter *router = adoptedByApplication(new MCPOAuthCallbackRouter);
    return *router;
}

bool MCPOAuthCallbackRouter::isCallback(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("lumenquay"), Qt::CaseInsensitive) == 0
        && url.host().compare(QLatin1String("oauth"), Qt::CaseInsensitive) == 0
        && url.path() == QLatin1String("/callback");
}

QList<QPair<QString, QString>> MCPOAuthCallbackRouter::queryItems(const QUrl &url)
{
    // "+" becomes a blank before percent-decoding, so an encoded plus stays a plus: "a+b%2Bc"
    // reads "a b+c".
    auto decoded = [](QByteArray part) { return QUrl::fromPercentEncoding(part.replace('+', ' ')); };
    QList<QPair<QString, QString>> items;
    // The query is split while still encoded, so an "&" or "=" encoded as %26 or %3D inside a
    // value does not split it.
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray &item : query.split('&')) {
        if (item.isEmpty())
            continue;
        const qsizetype equals = item.indexOf('=');
        // An item without "=" is a name with an empty value.
        if (equals < 0)
            items.append({decoded(item), QString()});
        else
            items.append({decoded(item.left(equals)), decoded(item.mid(equals + 1))});
    }
    return items;
}

QString MCPOAuthCallbackRouter::stateOf(const QUrl &url)
{
    const QList<QPair<QString, QString>> items = queryItems(url);
    QString state;
    for (const auto &[name, value] : items) {
        if (name == QLatin1String("state"))
            state = value;
    }
    return state;
}

void MCPOAuthCallbackRouter::expect(const QString &state, Receiver receiver)
{
    // A receiver already waiting for the same state is replaced.
    m_pending.insert(state, std::move(receiver));
}

void MCPOAuthCallbackRouter::forget(const QString &state)
{
    // Forgetting a state no one waits for does nothing.
    m_pending.remove(state);
}

bool MCPOAuthCallbackRouter::handleCallback(const QUrl &url)
{
    if (!isCallback(url)) {
        qCWarning(lcMcp).noquote() << QStringLiteral("Refused a URL that is not an OAuth callback");
        return false;
    }
    const QString state = stateOf(url);
    if (state.isEmpty()) {
        // Some providers drop the state when they refuse. With one sign-in
        // waiting, the refusal can only be its own: it ends at once instead
        // of running into its time-out. A code is never taken this way.
        const QList<QPair<QString, QString>> items = queryItems(url);
        const bool carriesError = std::any_of(items.cbegin(), items.cend(),
                                              [](const auto &item) { return item.first == QLatin1String("error"); });
        if (carriesError && m_pending.size() == 1) {
            qCWarning(lcMcp).noquote()
                << QStringLiteral("An OAuth callback without a state carries an error: it ends the one sign-in in progress");
            const auto it = m_pending.begin();
            // Moved out and erased before the call, so a receiver that calls expect(), forget() or
            // handleCallback() finds the table already settled.
            const Receiver receiver = std::move(it.value());
            m_pending.erase(it);
            receiver(url);
            return true;
        }
        qCWarning(lcMcp).noquote() << QStringLiteral("Refused an OAuth callback without a state");
        return false;
    }
    const auto it = m_pending.find(state);
    if (it == m_pending.end()) {
        // m_used only chooses the log text; both kinds are refused alike.
        if (m_used.contains(state))
            qCWarning(lcMcp).noquote() << QStringLiteral("Refused an OAuth callback whose state was already used");
        else
            qCWarning(lcMcp).noquote() << QStringLiteral("Refused an OAuth callback: no sign-in in progress has its state");
        return false;
    }
    const Receiver receiver = std::move(it.value());
    m_pending.erase(it);
    // Only redirects that carry a state are recorded; the stateless error path leaves m_used
    // unchanged.
    m_used.append(state);
    if (m_used.size() > usedStatesKept)
        m_used.removeFirst();
    receiver(url);
    return true;
}
