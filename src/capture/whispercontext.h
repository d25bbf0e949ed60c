#pragma once

#include "capture/speechcontext.h"

#include <memory>

struct whisper_context;

// One whisper model loaded by the speech engine.
class WhisperContext final : public SpeechContext
{
public:
    enum class WhisperError { couldNotInitializeContext, couldNotTranscribe };

    // Loads the model file; none (after a console line) when it is missing or
    // cannot be loaded.
    static std::shared_ptr<WhisperContext> createContext(const QString &path, WhisperError *error = nullptr);
    ~WhisperContext() override;

    // Threads for one run: two processors left free, at least 1, at most 8.
    static int threadCount(int processors);

protected:
    bool fullTranscribe(const std::vector<float> &samples, const StopFlag *stop) override;
    QString transcribedText() override;

private:
    explicit WhisperContext(whisper_context *context) : m_context(context) {}
    whisper_context *m_context;
};
