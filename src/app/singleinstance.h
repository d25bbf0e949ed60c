#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

class QLocalServer;
class QLocalSocket;

// One running Lumenquay per user. The first process listens on a local socket
// in the user's runtime directory (accessible to the user only); a later one
// hands its URLs over, in order, and ends. A hand-over without URLs asks the
// running instance to bring its window forward.
//
// On the wire: one URL per line (fully encoded, so no URL holds a line break),
// then an empty line; the running instance answers "ok\n" once it took them.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // Primary: this process is the running instance. Forwarded: a running
    // instance took the URLs. Unanswered: one runs but did not take them.
    // Failed: neither worked; the process runs on its own.
    enum class Role { Primary, Forwarded, Unanswered, Failed };

    static constexpr qsizetype maxMessageBytes = 256 * 1024;

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket's path: "lumenquay.socket" in the user's runtime directory.
    static QString socketPath();
    // The command-line arguments that are absolute URLs, in order.
    static QList<QUrl> urlsFromArguments(const QStringList &arguments);

    // Hands the URLs to a running instance, or becomes the running instance.
    Role start(const QList<QUrl> &urls, int timeoutMs = 5000);

    bool isListening() const;

Q_SIGNALS:
    // Another process was started with these URLs (none: it was started plainly).
    void urlsReceived(const QList<QUrl> &urls);

private:
    enum class Delivery { NoInstance, Delivered, Unanswered };
    Delivery forward(const QList<QUrl> &urls, int timeoutMs);
    bool listen();
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);

    QLocalServer *m_server = nullptr;
};
