#pragma once

#include "capture/speechmodelprovider.h"

class ModelDownloader;

// The call controller's view of the model downloader: the status line, making
// sure a model is on disk, and the path of its file.
class DownloadedSpeechModels final : public SpeechModelProvider
{
public:
    explicit DownloadedSpeechModels(ModelDownloader *downloader);

    QString downloadStatus() const override;
    double downloadProgress() const override;
    QString lastError() const override;
    void downloadModelIfNeeded(const QString &name, std::function<void()> done) override;
    QString getModelPath(const QString &name) const override;

private:
    ModelDownloader *m_downloader;
};
