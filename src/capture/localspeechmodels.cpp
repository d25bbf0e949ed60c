/*
 * Looks up model files in a fixed folder, by default WhisperModels under Documents. It reports
 * itself always ready and never downloads: the done callback runs at once.
 */
#include "capture/localspeechmodels.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

LocalSpeechModels::LocalSpeechModels(QString directory) : m_directory(std::move(directory)) {}

QString LocalSpeechModels::defaultDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("WhisperModels"));
}

QString LocalSpeechModels::modelFileName(const QString &name)
{
    // "base.en" gives "ggml-base.en.bin".
    return QStringLiteral("ggml-") + name + QStringLiteral(".bin");
}

QString LocalSpeechModels::downloadStatus() const
{
    return QStringLiteral("Ready");
}

double LocalSpeechModels::downloadProgress() const
{
    return 0.0;
}

void LocalSpeechModels::downloadModelIfNeeded(const QString &, std::function<void()> done)
{
    if (done)
        done();
}

QString LocalSpeechModels::getModelPath(const QString &name) const
{
    // A name that tries to leave the models folder is no model.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return {};
    const QString path = QDir(m_directory).filePath(modelFileName(name));
    // A missing file, or a directory of that name, gives an empty string.
    return QFileInfo(path).isFile() ? path : QString();
}
