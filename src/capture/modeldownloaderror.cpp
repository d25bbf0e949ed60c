/*
 * Maps each ModelDownloadError case to two strings: the bare case name used in console lines, and
 * a sentence shown to the user in status lines. Both are plain switches over the enum.
 */
#include "capture/modeldownloaderror.h"

namespace ModelDownloadErrors {

QString name(ModelDownloadError error)
{
    switch (error) {
    case ModelDownloadError::invalidURL: return QStringLiteral("invalidURL");
    case ModelDownloadError::downloadFailed: return QStringLiteral("downloadFailed");
    case ModelDownloadError::fileSystemError: return QStringLiteral("fileSystemError");
    case ModelDownloadError::modelNotFound: return QStringLiteral("modelNotFound");
    case ModelDownloadError::invalidModelFile: return QStringLiteral("invalidModelFile");
    }
    // A value outside the five named cases falls through the switch and gives an empty string.
    // description below does the same.
    return {};
}

QString description(ModelDownloadError error)
{
    switch (error) {
    case ModelDownloadError::invalidURL:
        return QStringLiteral("The model is not in the catalogue or its address is not valid.");
    case ModelDownloadError::downloadFailed:
        return QStringLiteral("The model could not be downloaded.");
    case ModelDownloadError::fileSystemError:
        return QStringLiteral("The WhisperModels folder is not available.");
    case ModelDownloadError::modelNotFound:
        return QStringLiteral("The model file was not found.");
    case ModelDownloadError::invalidModelFile:
        return QStringLiteral("The downloaded file is not a whisper model the speech engine can load.");
    }
    return {};
}

} // namespace ModelDownloadErrors
