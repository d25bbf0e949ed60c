#include "capture/downloadedspeechmodels.h"

#include "capture/modeldownloader.h"

DownloadedSpeechModels::DownloadedSpeechModels(ModelDownloader *downloader) : m_downloader(downloader)
{
}

DownloadedSpeechModels::~DownloadedSpeechModels()
{
    QObject::disconnect(m_progress);
}

QString DownloadedSpeechModels::downloadStatus() const
{
    return m_downloader->downloadStatus();
}

double DownloadedSpeechModels::downloadProgress() const
{
    return m_downloader->downloadProgress();
}

QString DownloadedSpeechModels::downloadDetail() const
{
    return m_downloader->downloadDetail();
}

QString DownloadedSpeechModels::lastError() const
{
    return m_downloader->downloadError();
}

void DownloadedSpeechModels::downloadModelIfNeeded(const QString &name, std::function<void()> done)
{
    m_downloader->downloadModelIfNeeded(name).then(m_downloader, [done = std::move(done)] { done(); });
}

QString DownloadedSpeechModels::getModelPath(const QString &name) const
{
    // The downloader only ever renames complete, checked files into place, so a
    // path read from any thread names either the old file or the new one.
    return m_downloader->getModelPath(name);
}

double DownloadedSpeechModels::progressOf(const QString &name) const
{
    return m_downloader->progressOf(name);
}

void DownloadedSpeechModels::setProgressHandler(std::function<void()> handler)
{
    QObject::disconnect(m_progress);
    if (handler)
        m_progress = QObject::connect(m_downloader, &ModelDownloader::modelProgressChanged, m_downloader,
                                      [handler = std::move(handler)] { handler(); });
}

void DownloadedSpeechModels::downloadModelAgain(const QString &name, std::function<void()> done)
{
    // A failure ends up in the downloader's error, read through lastError().
    m_downloader->downloadModel(name).then(m_downloader, [done = std::move(done)](ModelDownloader::Outcome) { done(); });
}
