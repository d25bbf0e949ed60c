#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QUrl>

// A Node peer from tests/peers, started on a free loopback port.
//
// The peer prints "LISTENING <port>" once it listens, reports what it sees as
// "EVENT {json}" lines and takes JSON commands on stdin (tests/peers/lib/harness.js).
class PeerProcess : public QObject
{
    Q_OBJECT
public:
    explicit PeerProcess(QObject *parent = nullptr);
    ~PeerProcess() override;

    // Starts `node tests/peers/<script> args...`; port 0 picks a free one.
    // Extra environment entries are NAME=value. Waits until the peer listens.
    bool start(const QString &script, const QStringList &args = {}, quint16 port = 0,
               const QStringList &environment = {}, int timeoutMs = 15000);
    void stop();          // kills the peer and waits for it
    bool isRunning() const;

    quint16 port() const { return m_port; }
    QUrl url(const QString &path = QString()) const; // http://127.0.0.1:<port><path>

    // Sends one command; with wait, spins until the peer confirms it ("done").
    bool command(QJsonObject cmd, bool wait = true, int timeoutMs = 5000);

    QList<QJsonObject> events() const { return m_events; }
    QList<QJsonObject> eventsOf(const QString &kind) const;
    void clearEvents() { m_events.clear(); }
    // Spins the event loop until an event of this kind (and, if given, matching
    // every key/value of `match`) has been reported; returns it, or an empty object.
    QJsonObject waitForEvent(const QString &kind, const QJsonObject &match = {}, int timeoutMs = 5000);

    static QString peersDir();

Q_SIGNALS:
    void eventReported(const QJsonObject &event);

private:
    void onReadyRead();

    QProcess m_process;
    QByteArray m_buffer;
    quint16 m_port = 0;
    QList<QJsonObject> m_events;
    int m_nextCommandId = 1;
};
