#pragma once

#include "capture/speechcontext.h"

#include <QMutex>
#include <QtGlobal>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QThreadPool;

// The chunks of one call on their way to recognition, on that call's speech
// context. One chunk is worked on at a time, in the order the chunks were
// cut, so the texts come out in that order. The audio waiting is bounded: a
// worker that falls that far behind skips the oldest waiting chunks, which
// keeps the memory bounded and the text close to the conversation. Cancelling
// (the call ended) drops what waits and stops the chunk in progress.
//
// What was never recognised is counted in samples of chunks that held speech
// (the cutter says which did): silence that is skipped or dropped loses
// nothing worth telling.
class ChunkQueue : public std::enable_shared_from_this<ChunkQueue>
{
public:
    struct Chunk {
        quint64 sequence = 0; // in cut order, from 1
        std::vector<float> samples;
        bool heldSpeech = false;
    };
    struct Backlog {
        qint64 waitingSamples = 0; // cut, not yet started
        int waitingChunks = 0;
        int skippedChunks = 0;           // dropped because too much was waiting
        qint64 skippedSpeechSamples = 0; // of those, the ones that held speech
        // Chunks with speech that the end of the call left unrecognised:
        // waiting, in progress, or recognised with their text not yet taken.
        qint64 cancelledSpeechSamples = 0;
        int cancelledSpeechChunks = 0;
    };
    // Runs one chunk on the worker thread. `context` is the queue's at the
    // moment the chunk is taken (none while the model loads); `stop` is raised
    // when the call ends.
    using Work = std::function<void(const Chunk &chunk, const std::shared_ptr<SpeechContext> &context,
                                    const SpeechContext::StopFlag &stop)>;
    // Called from the thread that changed the backlog (capture or worker).
    using BacklogChanged = std::function<void()>;

    static std::shared_ptr<ChunkQueue> create(QThreadPool *pool, qint64 maxWaitingSamples, Work work,
                                              BacklogChanged backlogChanged = {});

    void setContext(std::shared_ptr<SpeechContext> context);
    std::shared_ptr<SpeechContext> context() const;

    void push(std::vector<float> samples, bool heldSpeech);
    Backlog backlog() const;
    // Drops the waiting chunks and the model, and stops the chunk in
    // progress; later pushes are ignored. The backlog counts the chunks with
    // speech.
    void cancel();
    bool isCancelled() const { return m_stop; }
    // A chunk whose text was recognised but came to be taken only after
    // cancel(): it is counted with the cancelled ones, unless cancel() found
    // it still in progress and counted it then.
    void textArrivedAfterCancel(quint64 sequence, qint64 samples, bool heldSpeech);
    // True while a chunk is being worked on.
    bool isBusy() const;
    // True when no chunk waits or is being worked on; the worker calls
    // BacklogChanged after it goes idle.
    bool isIdle() const;

private:
    ChunkQueue(QThreadPool *pool, qint64 maxWaitingSamples, Work work, BacklogChanged backlogChanged);
    void drain();

    QThreadPool *const m_pool;
    const qint64 m_maxWaitingSamples;
    const Work m_work;
    const BacklogChanged m_backlogChanged;
    SpeechContext::StopFlag m_stop{false};

    mutable QMutex m_lock;
    std::shared_ptr<SpeechContext> m_context;
    std::deque<Chunk> m_waiting;
    quint64 m_nextSequence = 1;
    bool m_draining = false; // a worker task is queued or running
    bool m_busy = false;     // it is inside a chunk
    quint64 m_busySequence = 0;
    qint64 m_busySamples = 0;
    bool m_busyHeldSpeech = false;
    quint64 m_cancelledBusySequence = 0; // the chunk cancel() found in progress
    Backlog m_backlog;
};
