#pragma once

#include <QString>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

// A loaded speech model that turns 16 kHz mono float audio into text. One
// transcription runs at a time: a run and the reading of its text form one
// visit, and a second chunk waits for the first.
class SpeechContext
{
public:
    // Raised from any thread to stop the run in progress; a stopped run gives
    // no text.
    using StopFlag = std::atomic<bool>;

    virtual ~SpeechContext() = default;

    // The run and the read in one visit; none when the run failed or was stopped.
    std::optional<QString> transcribe(const std::vector<float> &samples, const StopFlag *stop = nullptr)
    {
        std::lock_guard visit(m_visit);
        if (!fullTranscribe(samples, stop))
            return std::nullopt;
        return transcribedText();
    }

protected:
    virtual bool fullTranscribe(const std::vector<float> &samples, const StopFlag *stop) = 0;
    virtual QString transcribedText() = 0;

private:
    std::mutex m_visit;
};
