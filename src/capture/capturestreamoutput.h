#pragma once

#include "platform/audiosource.h"

#include <functional>

// Receives every block the capture delivers and routes it by output type to
// one of three handlers. Blocks without data reach no handler.
class CaptureStreamOutput
{
public:
    using Handler = std::function<void(const SampleBuffer &buffer)>;

    Handler screenBufferHandler;     // type 0
    Handler audioBufferHandler;      // type 1: system audio
    Handler microphoneBufferHandler; // type 2

    void stream(const SampleBuffer &buffer, int outputType) const;
};
