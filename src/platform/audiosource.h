#pragma once

#include <QString>
#include <cstdint>
#include <functional>

// One block of captured audio as the sound server delivered it. The bytes are
// borrowed: they stay valid only during the handler call.
struct SampleBuffer {
    const void *data = nullptr; // none: the block carries no usable data
    int64_t byteLength = 0;
    bool isFloat = true;        // linear PCM, IEEE float samples
    int bitsPerChannel = 32;
    double sampleRate = 48000.0;
    int channels = 2;
    bool nonInterleaved = false; // channel after channel instead of frame after frame

    bool dataReady() const { return data != nullptr && byteLength > 0; }
};

// The machine's audio for a call: what it plays (system audio) and the
// microphone, as two separate streams of float samples at 48000 Hz, 2
// channels. Handlers run on the source's own thread, one block at a time.
class AudioSource
{
public:
    enum class OutputType { Screen = 0, SystemAudio = 1, Microphone = 2 };
    using BufferHandler = std::function<void(OutputType type, const SampleBuffer &buffer)>;
    // A stream that failed or stopped delivering; capture is over after it.
    using FailureHandler = std::function<void(const QString &reason)>;

    virtual ~AudioSource() = default;

    // Blocks until both streams run or one cannot start. microphoneId names the
    // input device to record; empty means the system's default input.
    virtual bool start(const QString &microphoneId, BufferHandler onBuffer, FailureHandler onFailure,
                       QString *error) = 0;
    // Blocks until capture has stopped; no handler runs after it returns.
    virtual void stop() = 0;
};
