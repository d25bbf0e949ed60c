#pragma once

#include "platform/audiosource.h"
#include "platform/pulsemainloop.h"

#include <memory>

// System audio and microphone from PulseAudio, or from PipeWire through its
// PulseAudio server (pipewire-pulse): two record streams, float 48000 Hz
// stereo. System audio is the monitor of the default output; when the default
// output changes, the recording moves to the new one's monitor.
class PulseAudioSource final : public AudioSource
{
public:
    // A stream that delivers nothing for this long counts as gone for good.
    static constexpr int kSilenceTimeoutMs = 5000;
    // Fragment requested from the server, in frames: 1024 at 48 kHz (21 ms),
    // the block the call pipeline is made for and PipeWire's default cycle.
    // PipeWire runs the whole sound graph, the user's devices included, in
    // cycles no longer than the shortest fragment a stream asks for; shorter
    // cycles lose audio whenever the machine is busy (the speech engine keeps
    // it busy during a call).
    static constexpr uint32_t kFragmentFrames = 1024;

    PulseAudioSource();
    ~PulseAudioSource() override;

    bool start(const QString &microphoneId, BufferHandler onBuffer, FailureHandler onFailure,
               QString *error) override;
    void stop() override;

    // The monitor currently recorded for system audio (empty when stopped).
    QString systemAudioDevice() const;

private:
    struct Stream;
    void stopLocked();
    bool openStream(OutputType type, const QString &device, bool wait, QString *error);
    void closeStream(std::unique_ptr<Stream> &stream);
    void followDefaultSink();
    void reportFailure(const QString &reason);
    void armWatchdog();
    static void readCallback(pa_stream *s, size_t nbytes, void *userdata);
    static void stateCallback(pa_stream *s, void *userdata);
    static void watchdogTick(pa_mainloop_api *api, pa_time_event *e, const struct timeval *tv, void *userdata);

    std::shared_ptr<PulseMainLoop> m_loop;
    std::unique_ptr<Stream> m_system;
    std::unique_ptr<Stream> m_microphone;
    BufferHandler m_onBuffer;
    FailureHandler m_onFailure;
    QString m_systemDevice;
    QString m_systemSink;
    pa_time_event *m_watchdog = nullptr;
    pa_usec_t m_lastSystemData = 0;
    pa_usec_t m_lastMicrophoneData = 0;
    int m_listenerId = 0;
    bool m_running = false;
    bool m_failed = false;
};
