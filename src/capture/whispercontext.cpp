/*
 * Wraps one whisper model for SpeechContext. createContext loads the file into a whisper context
 * owned by the returned object, and the destructor frees that context. fullTranscribe runs the
 * engine over a whole sample buffer with fixed settings: beam search, English, no timestamps, a
 * single segment, and no context carried over from earlier runs. It can abort early through an
 * optional stop flag. transcribedText then joins the segment texts of that run. SpeechContext's
 * lock keeps this run and its read together.
 */
#include "capture/whispercontext.h"

#include "platform/console.h"
#include "whisper.h"

#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <limits>

std::shared_ptr<WhisperContext> WhisperContext::createContext(const QString &path, WhisperError *error)
{
    const whisper_context_params params = whisper_context_default_params();
    // Checked before whisper_init is called, so a missing file gets its own console line and
    // returns none without the engine trying to open it.
    if (!QFileInfo(path).isFile()) {
        Console::print(QStringLiteral("❌ Whisper: Model file not found at ") + path);
        if (error)
            *error = WhisperError::couldNotInitializeContext;
        return nullptr;
    }
    // The engine takes a narrow C path, so the Qt path is passed as UTF-8. utf8 must outlive the
    // init call.
    const QByteArray utf8 = path.toUtf8();
    whisper_context *context = whisper_init_from_file_with_params(utf8.constData(), params);
    if (!context) {
        Console::print(QStringLiteral("❌ Whisper: Couldn't load model at ") + path);
        if (error)
            *error = WhisperError::couldNotInitializeContext;
        return nullptr;
    }
    // The constructor is private, so make_shared cannot reach it; new is wrapped directly instead.
    return std::shared_ptr<WhisperContext>(new WhisperContext(context));
}

WhisperContext::~WhisperContext()
{
    whisper_free(m_context);
}

int WhisperContext::threadCount(int processors)
{
    // Leaves two processors free, within 1 to 8 threads. For example, 4 processors give 2 threads,
    // 1 processor gives clamp(-1) = 1, and 16 processors give clamp(14) = 8.
    return std::clamp(processors - 2, 1, 8);
}

namespace {
bool stopRequested(void *flag)
{
    // The engine's abort hook: it polls the flag, and a true value makes whisper_full stop and
    // return non-zero.
    return static_cast<const SpeechContext::StopFlag *>(flag)->load();
}
} // namespace

bool WhisperContext::fullTranscribe(const std::vector<float> &samples, const StopFlag *stop)
{
    // whisper_full takes the sample count as an int. A buffer longer than INT_MAX samples is
    // refused with the same message as a failed run.
    if (samples.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        Console::print(QStringLiteral("❌ Whisper: Failed to run the model"));
        return false;
    }
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_BEAM_SEARCH);
    params.n_threads = threadCount(QThread::idealThreadCount());
    params.offset_ms = 0;
    params.translate = false;
    // No context and a single segment make each chunk an independent run, whose text comes back in
    // one piece.
    params.no_context = true;
    params.no_timestamps = true;
    params.single_segment = true;
    params.print_special = false;
    params.print_progress = false;
    params.print_realtime = true;
    params.print_timestamps = true;
    static const char kLanguage[] = "en";
    params.language = kLanguage;

    // The abort hook is only set when a flag is given, so a call without one always runs to the
    // end.
    if (stop) {
        params.abort_callback = stopRequested;
        // The hook's user data is a plain void pointer, so constness is cast away; stopRequested
        // only reads the flag.
        params.abort_callback_user_data = const_cast<StopFlag *>(stop);
    }

    // Resets the engine's timing counters so that each run's timings start from zero.
    whisper_reset_timings(m_context);
    if (whisper_full(m_context, params, samples.data(), static_cast<int>(samples.size())) != 0) {
        // A run stopped on request is no failure of the model.
        Console::print(stop && *stop ? QStringLiteral("⏹️ Whisper: Transcription stopped")
                                     : QStringLiteral("❌ Whisper: Failed to run the model"));
        return false;
    }
    return true;
}

QString WhisperContext::transcribedText()
{
    QString text;
    // Reads the segments of the last run on this context. It is only meaningful right after
    // fullTranscribe, which SpeechContext::transcribe guarantees by holding its lock across both
    // calls.
    const int segments = whisper_full_n_segments(m_context);
    for (int i = 0; i < segments; ++i)
        text += QString::fromUtf8(whisper_full_get_segment_text(m_context, i));
    return text;
}
