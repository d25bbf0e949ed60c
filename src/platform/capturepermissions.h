#pragma once

#include <QString>

// What the platform allows the capture to record. Probes block: call them off
// the main thread.
class CapturePermissions
{
public:
    // Microphone authorization as the platform reports it.
    enum MicrophoneStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

    virtual ~CapturePermissions() = default;

    // Whether the system's audio output may be recorded; error explains a refusal.
    virtual bool probeSystemAudio(QString *error) = 0;
    virtual int microphoneStatus() = 0;
    // Asks the user when the platform can; answers whether access was granted.
    virtual bool requestMicrophoneAccess() = 0;
    // Opens the platform's settings where capture is allowed. Main thread.
    virtual void openPrivacySettings() = 0;
    // Whether the sound server answers at all; without one neither source exists.
    virtual bool soundServerReachable() { return true; }
    // The name of what openPrivacySettings() opens, for its button; empty when
    // nothing can be opened.
    virtual QString settingsName() const { return {}; }
};

// What the last permission check found, for the screens to say what is missing.
struct CaptureAccess {
    bool soundServer = true;
    bool systemAudio = true;
    bool microphone = true;
    // Why the system audio cannot be recorded, in the platform's words.
    QString systemAudioRefusal;

    bool operator==(const CaptureAccess &) const = default;
};
