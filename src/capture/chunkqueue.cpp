#include "capture/chunkqueue.h"

#include <QThreadPool>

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

void ChunkQueue::push(std::vector<float> samples)
{
    bool startWorker = false;
    {
        QMutexLocker lock(&m_lock);
        if (m_stop)
            return;
        m_backlog.waitingSamples += static_cast<qint64>(samples.size());
        m_waiting.push_back(Chunk{m_nextSequence++, std::move(samples)});
        // The newest chunk always stays: it is the one closest to the conversation.
        while (m_backlog.waitingSamples > m_maxWaitingSamples && m_waiting.size() > 1) {
            const auto skipped = static_cast<qint64>(m_waiting.front().samples.size());
            m_waiting.pop_front();
            m_backlog.waitingSamples -= skipped;
            m_backlog.skippedSamples += skipped;
            ++m_backlog.skippedChunks;
        }
        m_backlog.waitingChunks = static_cast<int>(m_waiting.size());
        startWorker = !m_draining;
        m_draining = true;
    }
    if (startWorker) {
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
            m_busy = false;
            m_busySamples = 0;
            if (m_stop || m_waiting.empty()) {
                m_draining = false;
                break;
            }
            chunk = std::move(m_waiting.front());
            m_waiting.pop_front();
            m_backlog.waitingSamples -= static_cast<qint64>(chunk.samples.size());
            m_backlog.waitingChunks = static_cast<int>(m_waiting.size());
            context = m_context;
            m_busy = true;
            m_busySamples = static_cast<qint64>(chunk.samples.size());
        }
        if (m_backlogChanged)
            m_backlogChanged();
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

int ChunkQueue::cancel()
{
    int dropped = 0;
    {
        QMutexLocker lock(&m_lock);
        if (m_stop)
            return 0;
        m_stop = true;
        dropped = static_cast<int>(m_waiting.size()) + (m_busy ? 1 : 0);
        m_backlog.cancelledSamples += m_backlog.waitingSamples + (m_busy ? m_busySamples : 0);
        m_waiting.clear();
        m_backlog.waitingSamples = 0;
        m_backlog.waitingChunks = 0;
    }
    if (m_backlogChanged)
        m_backlogChanged();
    return dropped;
}
