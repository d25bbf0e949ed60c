#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <utility>

class HttpFake;

// The built app in a process of its own with its automation channel on, for
// the tests that run it end to end: they drive it as a person would, through
// commands on its stdin, each answered by an "AUTOMATION ..." line on its
// stdout (src/app/automationchannel.h), and read what it prints.
class AutomatedApp
{
public:
    explicit AutomatedApp(QString binary) : m_binary(std::move(binary)) { }

    // The system's environment with every address the app reaches (backend,
    // web sign-in, models, update feed, analytics) on `backend`: nothing leaves
    // the machine. Offscreen. Each test adds its own folders.
    static QProcessEnvironment environment(const HttpFake &backend);

    // Starts the app with `environment` and its automation channel on; true
    // once it said it is ready. The lines of an earlier run are forgotten.
    [[nodiscard]] bool start(QProcessEnvironment environment);
    // Ends the app (the channel's "quit", or SIGTERM as a session ends it)
    // and kills it when it has not ended within five seconds.
    enum class Ending { QuitCommand, Terminate };
    void stop(Ending how = Ending::QuitCommand);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    // Every line the app printed on stdout since it started, trimmed.
    QStringList lines();
    bool printed(const QString &line);

    // Sends one command, without waiting for its answer.
    void send(const QString &command);
    // Sends one command and returns its answer: the next "AUTOMATION" line
    // ("no answer to <command>" when none came in time).
    QString ask(const QString &command, int timeoutMs = 10000);
    // Whether the window holds that item, whatever it shows.
    bool holds(const QString &objectName);
    bool shows(const QString &objectName, const QString &text);
    // One click, true when the app clicked it. A click has effects, so it is
    // never part of a condition that is tried again (QTRY_* evaluate theirs
    // once more after it held).
    [[nodiscard]] bool click(const QString &objectName);

private:
    void read();

    QString m_binary;
    QProcess m_process;
    QStringList m_lines;
};
