/*
 * Keeps one process per user through a local socket. start takes a lock file next to the socket,
 * then forward tries to hand the URLs to a listener, and only when nobody connects does listen
 * take over the socket. forward writes one URL per line and a closing blank line, then waits for
 * "ok\n". On the listening side, onNewConnection gathers each client's bytes in onReadyRead until
 * the blank line, parses them, answers "ok\n", disconnects and emits urlsReceived. The lock is
 * held only during start, because QLockFile releases it when it goes out of scope.
 */
#include "app/singleinstance.h"

#include "platform/console.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace {
// A dead instance's socket refuses at once; a live one answers in
// milliseconds unless it is busy starting up.
constexpr int connectTimeoutMs = 1000;
}

SingleInstance::SingleInstance(QObject *parent) : QObject(parent)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath()
{
    // XDG_RUNTIME_DIR is the user's own (mode 0700); without it Qt makes a
    // private one under /tmp.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
        .filePath(QStringLiteral("lumenquay.socket"));
}

QList<QUrl> SingleInstance::urlsFromArguments(const QStringList &arguments)
{
    QList<QUrl> urls;
    for (const QString &argument : arguments) {
        // Words without a scheme are relative and dropped. A path such as C:/notes parses with the
        // one-letter scheme "c" and is dropped by the length check.
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && !url.isRelative() && url.scheme().size() > 1)
            urls.append(url);
    }
    return urls;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

SingleInstance::Role SingleInstance::start(const QList<QUrl> &urls, int timeoutMs)
{
    const QString path = socketPath();
    // Two processes starting together must not both decide to listen.
    QLockFile lock(path + QStringLiteral(".lock"));
    // Waits up to timeoutMs for the lock; if it fails, the process neither forwards nor listens,
    // and the printed value is QLockFile's error number.
    if (!lock.tryLock(timeoutMs)) {
        Console::print(QStringLiteral("⚠️ [SingleInstance] Could not take %1; running on its own").arg(lock.error()));
        return Role::Failed;
    }
    switch (forward(urls, timeoutMs)) {
    case Delivery::Delivered:
        return Role::Forwarded;
    case Delivery::Unanswered:
        return Role::Unanswered;
    case Delivery::NoInstance:
        break;
    }
    // Listening starts while the lock is still held, so a process that starts at the same time
    // finds the socket in place once it gets the lock.
    return listen() ? Role::Primary : Role::Failed;
}

SingleInstance::Delivery SingleInstance::forward(const QList<QUrl> &urls, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    // Nothing connected within a second, so the caller goes on to listen.
    if (!socket.waitForConnected(connectTimeoutMs))
        return Delivery::NoInstance;

    QByteArray message;
    for (const QUrl &url : urls)
        message += url.toEncoded() + '\n';
    // The blank line ends the message; with no URLs the whole message is "\n", which the receiver
    // treats as a plain start.
    message += '\n';
    socket.write(message);

    QElapsedTimer clock;
    clock.start();
    QByteArray answer;
    // One budget covers both flushing the write and waiting for the reply. The read wait is
    // clamped to at least 1 ms because Qt takes a negative timeout to mean "wait forever".
    while (!answer.contains('\n') && clock.elapsed() < timeoutMs) {
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(int(timeoutMs - clock.elapsed()));
        else if (!socket.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - clock.elapsed()))))
            break;
        answer += socket.readAll();
    }
    // Any other reply, a closed connection or a timeout counts as Unanswered, so the caller knows
    // an instance exists even though it did not take the URLs.
    if (answer.startsWith("ok\n"))
        return Delivery::Delivered;
    Console::print(QStringLiteral("❌ [SingleInstance] The running Lumenquay did not take the hand-over"));
    return Delivery::Unanswered;
}

bool SingleInstance::listen()
{
    const QString path = socketPath();
    // Nothing answered on it, so a socket file left here is a dead instance's.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    // Restricts the socket to the owning user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        Console::print(QStringLiteral("⚠️ [SingleInstance] Cannot listen on %1: %2").arg(path, m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Bytes that arrived before readyRead was connected would not fire it again, so they are
        // read now.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void SingleInstance::onReadyRead(QLocalSocket *socket)
{
    // A partial message for each client is kept in the socket's "lq_buffer" property between
    // reads.
    QByteArray buffer = socket->property("lq_buffer").toByteArray() + socket->readAll();
    if (buffer.size() > maxMessageBytes) {
        // Oversized input is cut off without a reply, which the sender sees as Unanswered.
        socket->abort();
        return;
    }
    // A leading "\n" is an empty hand-over (end 0); otherwise the first "\n\n" ends the message.
    // For example, "a\nb\n\n" gives end 3, and left(3) splits into "a" and "b".
    const qsizetype end = buffer.startsWith('\n') ? 0 : buffer.indexOf("\n\n");
    if (end < 0) {
        socket->setProperty("lq_buffer", buffer);
        return;
    }
    socket->setProperty("lq_buffer", QVariant());
    QList<QUrl> urls;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        // Relative lines are dropped; unlike urlsFromArguments, one-letter schemes are kept.
        if (url.isValid() && !url.isRelative())
            urls.append(url);
    }
    socket->write("ok\n");
    socket->flush();
    socket->disconnectFromServer();
    // Emitted after the reply, even with an empty list.
    Q_EMIT urlsReceived(urls);
}
