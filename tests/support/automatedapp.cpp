/*
 * Runs the built app as a child process over a line protocol: start sets the environment and waits
 * for the ready line, commands go to stdin, and stdout lines pile up in m_lines. read is the only
 * place lines leave the process, so lines, printed and ask all call it first. ask then scans only
 * the lines after its own command. stop asks the app to quit or terminates it, and kills it if it
 * lingers.
 */
#include "automatedapp.h"

#include <QtTest>

#include "httpfake.h"

namespace {
// The app gets up to 20 s to say it is ready and 5 s to end before it is killed.
constexpr int readyTimeoutMs = 20000;
constexpr int endTimeoutMs = 5000;
} // namespace

QProcessEnvironment AutomatedApp::environment(const HttpFake &backend)
{
    // Starting from the system environment keeps the rest of the process's variables; each service
    // address then points at the one fake.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("LUMENQUAY_BACKEND_URL", backend.url().toString());
    environment.insert("LUMENQUAY_WEB_URL", backend.url().toString());
    environment.insert("LUMENQUAY_MODELS_URL", backend.url("/models/").toString());
    environment.insert("LUMENQUAY_UPDATE_FEED_URL", backend.url("/appcast.xml").toString());
    environment.insert("POSTHOG_HOST", backend.url().toString());
    return environment;
}

bool AutomatedApp::start(QProcessEnvironment environment)
{
    m_lines.clear();
    // Set here rather than in environment(), so every start turns the channel on, even with a
    // caller's own environment.
    environment.insert("LUMENQUAY_AUTOMATION", "1");
    m_process.setProcessEnvironment(environment);
    m_process.start(m_binary, {});
    if (!m_process.waitForStarted()) {
        qWarning().noquote() << "cannot start" << m_binary << m_process.errorString();
        return false;
    }
    // qWaitFor keeps the event loop running, so output can arrive while printed polls.
    if (!QTest::qWaitFor([this] { return printed(QStringLiteral("AUTOMATION ready")); }, readyTimeoutMs)) {
        qWarning().noquote() << "the app did not say \"AUTOMATION ready\" within" << readyTimeoutMs << "ms";
        return false;
    }
    return true;
}

void AutomatedApp::stop(Ending how)
{
    if (!isRunning())
        return;
    if (how == Ending::QuitCommand)
        send(QStringLiteral("quit"));
    else
        m_process.terminate();
    if (!m_process.waitForFinished(endTimeoutMs)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

void AutomatedApp::read()
{
    // Only complete lines are taken; a partial line stays buffered until its newline arrives.
    while (m_process.canReadLine())
        m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
}

QStringList AutomatedApp::lines()
{
    read();
    return m_lines;
}

bool AutomatedApp::printed(const QString &line)
{
    read();
    return m_lines.contains(line);
}

void AutomatedApp::send(const QString &command)
{
    m_process.write((command + QLatin1Char('\n')).toUtf8());
}

QString AutomatedApp::ask(const QString &command, int timeoutMs)
{
    read();
    // Lines before this index came before the command, so an older AUTOMATION line is never taken
    // as its answer.
    const qsizetype from = m_lines.size();
    send(command);
    QString answer;
    const bool answered = QTest::qWaitFor(
        [&] {
            read();
            for (qsizetype i = from; i < m_lines.size() && answer.isEmpty(); ++i) {
                if (m_lines.at(i).startsWith(QLatin1String("AUTOMATION ")))
                    answer = m_lines.at(i);
            }
            return !answer.isEmpty();
        },
        timeoutMs);
    return answered ? answer : QStringLiteral("no answer to ") + command;
}

bool AutomatedApp::holds(const QString &objectName)
{
    const QString answer = ask("text " + objectName);
    const QString held = QStringLiteral("AUTOMATION text %1").arg(objectName);
    // The space check stops a prefix match: holds("a") is false for the answer "AUTOMATION text
    // ab".
    return answer == held || answer.startsWith(held + QLatin1Char(' '));
}

bool AutomatedApp::shows(const QString &objectName, const QString &text)
{
    return ask("text " + objectName) == QStringLiteral("AUTOMATION text %1 %2").arg(objectName, text);
}

bool AutomatedApp::click(const QString &objectName)
{
    const QString answer = ask("click " + objectName);
    if (answer == "AUTOMATION clicked " + objectName)
        return true;
    qWarning().noquote() << "click" << objectName << "was answered:" << answer;
    return false;
}
