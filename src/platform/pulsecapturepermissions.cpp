/*
 * Answers the capture-permission questions by querying the shared PulseAudio connection instead of
 * showing a consent prompt. System audio counts as allowed when a default output with a monitor is
 * found, and the microphone when the server lists a real input. Each query holds the loop's lock
 * for its whole run.
 */
#include "platform/pulsecapturepermissions.h"

#include "platform/console.h"

#include <QProcess>
#include <QStandardPaths>

PulseCapturePermissions::PulseCapturePermissions() : m_loop(PulseMainLoop::acquire()) {}

bool PulseCapturePermissions::probeSystemAudio(QString *error)
{
    PulseMainLoop::Locker lock(*m_loop);
    QString sink;
    QString monitor;
    return m_loop->defaultOutputMonitor(&sink, &monitor, error);
}

int PulseCapturePermissions::microphoneStatus()
{
    PulseMainLoop::Locker lock(*m_loop);
    // No server, a failed listing or a server with only output monitors all report Denied.
    if (!m_loop->ensureConnected())
        return Denied;
    std::vector<PulseMainLoop::SourceInfo> sources;
    if (!m_loop->sources(&sources))
        return Denied;
    for (const auto &source : sources) {
        if (source.isInput())
            return Authorized;
    }
    return Denied;
}

bool PulseCapturePermissions::requestMicrophoneAccess()
{
    // Nothing can be granted here, so asking only checks again.
    return microphoneStatus() == Authorized;
}

void PulseCapturePermissions::openPrivacySettings()
{
    const QString mixer = QStandardPaths::findExecutable(QStringLiteral("pavucontrol"));
    // findExecutable gives an empty path when pavucontrol is not on PATH; a launch that fails
    // prints the same message.
    if (mixer.isEmpty() || !QProcess::startDetached(mixer, {})) {
        Console::print(QStringLiteral("⚠️ pavucontrol is not installed: allow audio capture in the system's sound settings"));
        return;
    }
    Console::print(QStringLiteral("🔐 Opened the volume control (pavucontrol)"));
}

bool PulseCapturePermissions::soundServerReachable()
{
    PulseMainLoop::Locker lock(*m_loop);
    return m_loop->ensureConnected();
}

QString PulseCapturePermissions::settingsName() const
{
    // An empty name tells callers there is no settings tool to offer.
    return QStandardPaths::findExecutable(QStringLiteral("pavucontrol")).isEmpty() ? QString()
                                                                                   : QStringLiteral("Volume Control");
}
