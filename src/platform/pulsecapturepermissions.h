#pragma once

#include "platform/capturepermissions.h"
#include "platform/pulsemainloop.h"

#include <memory>

// PulseAudio asks no one: system audio may be recorded when the server answers
// and its default output has a monitor; the microphone when an input exists.
class PulseCapturePermissions final : public CapturePermissions
{
public:
    PulseCapturePermissions();

    bool probeSystemAudio(QString *error) override;
    int microphoneStatus() override;
    bool requestMicrophoneAccess() override;
    // Starts the sound server's mixer (pavucontrol) when it is installed.
    void openPrivacySettings() override;
    bool soundServerReachable() override;
    // "Volume Control" when pavucontrol is installed.
    QString settingsName() const override;

private:
    std::shared_ptr<PulseMainLoop> m_loop;
};
