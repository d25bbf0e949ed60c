/*
 * Feeds one call's chunks to a single worker task on the given pool, in cut order. push appends
 * under the lock, drops the oldest waiting chunks when too much audio waits, and starts a worker
 * only when none is queued or running. drain takes one chunk at a time together with the current
 * context and runs the work on it outside the lock. cancel raises the stop flag read by that work
 * and counts any speech left unrecognised. Every backlog change is reported through the callback,
 * outside the lock.
 */
#include "capture/chunkqueue.h"

#include <QThreadPool>

// The constructor is private so that every queue lives in a shared_ptr, which push needs for
// shared_from_this.
std::shared_ptr<ChunkQueue> ChunkQueue::create(QThreadPool *pool, qint64 maxWaitingSamples, Work work,
                                               BacklogChanged backlogChanged)
{
    return std::shared_ptr<ChunkQueue>(
        new ChunkQueue(pool, maxWaitingSamples, std::move(work), std::move(backlogChanged)));
}

ChunkQueue::ChunkQueue(QThreadPool *pool, qint64 maxWaitingSamples, Work work, BacklogChanged backlogChanged)
    : m_pool(pool),
      m_maxWaitingSamples(maxWaitingSamples),
      m_work(std::move(work)),
      m_backlogChanged(std::move(backlogChanged))
{
}

void ChunkQueue::setContext(std::shared_ptr<SpeechContext> context)
{
    std::shared_ptr<SpeechContext> previous;
    QMutexLocker lock(&m_lock);
    previous = std::exchange(m_context, std::move(context));
    lock.unlock();
    // A replaced model is freed here, outside the lock, unless a chunk still runs on it.
}

std::shared_ptr<SpeechContext> ChunkQueue::context() const
{
    QMutexLocker lock(&m_lock);
    return m_context;
}

void ChunkQueue::push(std::vector<float> samples, bool heldSpeech)
{
    bool startWorker = false;
    {
        QMutexLocker lock(&m_lock);
        // Once cancelled, pushes are dropped without touching the backlog or calling the callback.
        if (m_stop)
            return;
        m_backlog.waitingSamples += static_cast<qint64>(samples.size());
        m_waiting.push_back(Chunk{m_nextSequence++, std::move(samples), heldSpeech});
        // The newest chunk always stays: it is the one closest to the conversation.
        while (m_backlog.waitingSamples > m_maxWaitingSamples && m_waiting.size() > 1) {
            const Chunk &oldest = m_waiting.front();
            const auto skipped = static_cast<qint64>(oldest.samples.size());
            if (oldest.heldSpeech)
                m_backlog.skippedSpeechSamples += skipped;
            m_waiting.pop_front();
            m_backlog.waitingSamples -= skipped;
            ++m_backlog.skippedChunks;
        }
        m_backlog.waitingChunks = static_cast<int>(m_waiting.size());
        // m_draining is tested and set under the lock, so of any number of concurrent pushes only
        // one starts a worker; one worker keeps the chunks in order.
        startWorker = !m_draining;
        m_draining = true;
    }
    if (startWorker) {
        // The task holds the queue alive until it returns, even if every other owner lets it go.
        m_pool->start([self = shared_from_this()] { self->drain(); });
    }
    if (m_backlogChanged)
        m_backlogChanged();
}

void ChunkQueue::drain()
{
    for (;;) {
        Chunk chunk;
        std::shared_ptr<SpeechContext> context;
        {
            QMutexLocker lock(&m_lock);
            // Cleared at the top of every pass, marking the previous chunk as finished.
            m_busy = false;
            // m_draining is cleared under the same lock as the empty check, so a push that follows
            // sees no worker and starts one; no chunk is left waiting unserved.
            if (m_stop || m_waiting.empty()) {
                m_draining = false;
                break;
            }
            chunk = std::move(m_waiting.front());
            m_waiting.pop_front();
            m_backlog.waitingSamples -= static_cast<qint64>(chunk.samples.size());
            m_backlog.waitingChunks = static_cast<int>(m_waiting.size());
            // The chunk keeps its own reference to the model, so a setContext or cancel during the
            // work cannot free it underneath.
            context = m_context;
            m_busy = true;
            m_busySequence = chunk.sequence;
            m_busySamples = static_cast<qint64>(chunk.samples.size());
            m_busyHeldSpeech = chunk.heldSpeech;
        }
        if (m_backlogChanged)
            m_backlogChanged();
        // Runs without the lock; m_stop lets the work give up once cancel() raises it.
        m_work(chunk, context, m_stop);
    }
    if (m_backlogChanged)
        m_backlogChanged();
}

ChunkQueue::Backlog ChunkQueue::backlog() const
{
    QMutexLocker lock(&m_lock);
    return m_backlog;
}

bool ChunkQueue::isBusy() const
{
    QMutexLocker lock(&m_lock);
    return m_busy;
}

bool ChunkQueue::isIdle() const
{
    QMutexLocker lock(&m_lock);
    return !m_draining && m_waiting.empty();
}

void ChunkQueue::cancel()
{
    // The model is let go outside the lock; a chunk still in recognition holds its own.
    std::shared_ptr<SpeechContext> released;
    {
        QMutexLocker lock(&m_lock);
        if (m_stop)
            return;
        m_stop = true;
        released = std::exchange(m_context, nullptr);
        // Only chunks that held speech count; skipped silence loses nothing worth telling.
        for (const Chunk &chunk : m_waiting) {
            if (chunk.heldSpeech) {
                m_backlog.cancelledSpeechSamples += static_cast<qint64>(chunk.samples.size());
                ++m_backlog.cancelledSpeechChunks;
            }
        }
        if (m_busy) {
            // Remembered so that textArrivedAfterCancel does not count this chunk a second time.
            m_cancelledBusySequence = m_busySequence;
            if (m_busyHeldSpeech) {
                m_backlog.cancelledSpeechSamples += m_busySamples;
                ++m_backlog.cancelledSpeechChunks;
            }
        }
        m_waiting.clear();
        m_backlog.waitingSamples = 0;
        m_backlog.waitingChunks = 0;
    }
    if (m_backlogChanged)
        m_backlogChanged();
}

void ChunkQueue::textArrivedAfterCancel(quint64 sequence, qint64 samples, bool heldSpeech)
{
    {
        QMutexLocker lock(&m_lock);
        // Ignored before any cancel, for silence, and for the chunk already counted as in
        // progress.
        if (!m_stop || !heldSpeech || sequence == m_cancelledBusySequence)
            return;
        m_backlog.cancelledSpeechSamples += samples;
        ++m_backlog.cancelledSpeechChunks;
    }
    if (m_backlogChanged)
        m_backlogChanged();
}
