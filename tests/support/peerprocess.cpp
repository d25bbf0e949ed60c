/*
 * Drives a Node peer process for tests. start() launches it and spins the event loop until its
 * stdout reports a listening port. onReadyRead() splits stdout into lines and records the port, or
 * appends JSON events to m_events and emits eventReported. command() writes a numbered JSON line
 * to stdin. It can then wait, through waitForEvent(), for a "done" event carrying the same id.
 */
#include "peerprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QProcessEnvironment>

PeerProcess::PeerProcess(QObject *parent) : QObject(parent)
{
    // Separate channels keep stderr text out of the stdout line protocol; stderr is only logged.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setReadChannel(QProcess::StandardOutput);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &PeerProcess::onReadyRead);
    connect(&m_process, &QProcess::readyReadStandardError, this, [this] {
        const QByteArray err = m_process.readAllStandardError();
        for (const QByteArray &line : err.split('\n')) {
            if (!line.trimmed().isEmpty())
                qInfo().noquote() << "[peer]" << QString::fromUtf8(line);
        }
    });
}

PeerProcess::~PeerProcess()
{
    stop();
}

QString PeerProcess::peersDir()
{
    // The environment variable overrides the directory fixed at build time.
    const QString fromEnv = qEnvironmentVariable("LUMENQUAY_TEST_PEERS_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStringLiteral(LUMENQUAY_TEST_PEERS_DIR);
}

bool PeerProcess::start(const QString &script, const QStringList &args, quint16 port,
                        const QStringList &environment, int timeoutMs)
{
    stop();
    // Cleared so that a port or events left over from a previous run cannot satisfy this start.
    m_port = 0;
    m_buffer.clear();
    m_events.clear();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PORT"), QString::number(port));
    // "A=b=c" splits at the first '=' into A and "b=c"; entries without a name before '=' are
    // ignored.
    for (const QString &entry : environment) {
        const int eq = entry.indexOf(QLatin1Char('='));
        if (eq > 0)
            env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(peersDir());
    // Only warns; the start goes ahead and may fail later.
    if (!QDir(peersDir()).exists(QStringLiteral("node_modules")))
        qWarning().noquote() << "tests/peers/node_modules is missing: scripts/setup installs the peers (npm ci)";
    m_process.start(QStringLiteral("node"), QStringList{QDir(peersDir()).filePath(script)} + args);
    if (!m_process.waitForStarted(timeoutMs)) {
        qWarning().noquote() << "cannot start node:" << m_process.errorString();
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    // Stops early if the peer exits, so a crashing script does not cost the whole timeout.
    while (m_port == 0 && !deadline.hasExpired() && m_process.state() == QProcess::Running)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return m_port != 0;
}

void PeerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // kill() ends the peer without a graceful shutdown; waitForFinished bounds the wait at five
    // seconds.
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool PeerProcess::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

QUrl PeerProcess::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

bool PeerProcess::command(QJsonObject cmd, bool wait, int timeoutMs)
{
    // Ids start at 1 and grow per instance, so each "done" event can be matched to its own
    // command.
    const int id = m_nextCommandId++;
    cmd.insert(QStringLiteral("id"), id);
    m_process.write(QJsonDocument(cmd).toJson(QJsonDocument::Compact) + '\n');
    if (!wait)
        return true;
    return !waitForEvent(QStringLiteral("done"), QJsonObject{{QStringLiteral("id"), id}}, timeoutMs).isEmpty();
}

QList<QJsonObject> PeerProcess::eventsOf(const QString &kind) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &e : m_events) {
        if (e.value(QStringLiteral("kind")).toString() == kind)
            out.append(e);
    }
    return out;
}

QJsonObject PeerProcess::waitForEvent(const QString &kind, const QJsonObject &match, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Keeps its place across loop passes, so only newly arrived events are checked after each
    // processEvents.
    qsizetype scanned = 0;
    for (;;) {
        for (; scanned < m_events.size(); ++scanned) {
            const QJsonObject &e = m_events.at(scanned);
            if (e.value(QStringLiteral("kind")).toString() != kind)
                continue;
            bool matches = true;
            // Every key in match must equal the event's value; an empty match accepts the first
            // event of that kind.
            for (auto it = match.begin(); it != match.end() && matches; ++it)
                matches = e.value(it.key()) == it.value();
            if (matches)
                return e;
        }
        if (deadline.hasExpired())
            return {};
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

void PeerProcess::onReadyRead()
{
    m_buffer += m_process.readAllStandardOutput();
    int newline;
    // Only complete lines are handled; a partial line waits in m_buffer for the rest.
    while ((newline = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(newline).trimmed();
        m_buffer.remove(0, newline + 1);
        if (line.startsWith("LISTENING ")) {
            // "LISTENING " is 10 characters, so "LISTENING 41234" yields port 41234.
            m_port = static_cast<quint16>(line.mid(10).toUInt());
        } else if (line.startsWith("EVENT ")) {
            // Invalid JSON gives an empty object, which is still recorded and emitted.
            const QJsonObject event = QJsonDocument::fromJson(line.mid(6)).object();
            m_events.append(event);
            Q_EMIT eventReported(event);
        } else if (!line.isEmpty()) {
            qInfo().noquote() << "[peer]" << QString::fromUtf8(line);
        }
    }
}
