#pragma once

#include "capture/speechmodelprovider.h"

// Model files that are already on disk in Documents/WhisperModels, named
// "ggml-<model>.bin". Fetches nothing.
class LocalSpeechModels final : public SpeechModelProvider
{
public:
    explicit LocalSpeechModels(QString directory = defaultDirectory());

    static QString defaultDirectory();
    static QString modelFileName(const QString &name);

    QString downloadStatus() const override;
    double downloadProgress() const override;
    void downloadModelIfNeeded(const QString &name, std::function<void()> done) override;
    QString getModelPath(const QString &name) const override;

private:
    QString m_directory;
};
