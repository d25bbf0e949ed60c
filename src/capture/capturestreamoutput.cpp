/*
 * Passes a block that has data to the handler for its output type, 0, 1 or 2; any other type, or a
 * handler left unset, drops the block.
 */
#include "capture/capturestreamoutput.h"

void CaptureStreamOutput::stream(const SampleBuffer &buffer, int outputType) const
{
    if (!buffer.dataReady())
        return;
    const Handler *handler = nullptr;
    switch (outputType) {
    case 0:
        handler = &screenBufferHandler;
        break;
    case 1:
        handler = &audioBufferHandler;
        break;
    case 2:
        handler = &microphoneBufferHandler;
        break;
    default:
        return;
    }
    if (*handler)
        (*handler)(buffer);
}
