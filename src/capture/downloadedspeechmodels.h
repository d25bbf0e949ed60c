#pragma once

#include "capture/speechmodelprovider.h"

#include <QMetaObject>

class ModelDownloader;

// The call controller's view of the model downloader: the status line, making
// sure a model is on disk, and the path of its file.
class DownloadedSpeechModels final : public SpeechModelProvider
{
public:
    explicit DownloadedSpeechModels(ModelDownloader *downloader);
    ~DownloadedSpeechModels() override;

    QString downloadStatus() const override;
    double downloadProgress() const override;
    QString downloadDetail() const override;
    QString lastError() const override;
    void downloadModelIfNeeded(const QString &name, std::function<void()> done) override;
    QString getModelPath(const QString &name) const override;
    double progressOf(const QString &name) const override;
    void setProgressHandler(std::function<void()> handler) override;
    void downloadModelAgain(const QString &name, std::function<void()> done) override;

private:
    ModelDownloader *m_downloader;
    QMetaObject::Connection m_progress;
};
