#pragma once

#include <QString>

// Why a model download failed.
enum class ModelDownloadError {
    invalidURL,       // the name is not catalogued, or its address is not a valid URL
    downloadFailed,   // the transfer, the HTTP status or the move into place failed
    fileSystemError,  // no models folder
    modelNotFound,
    invalidModelFile, // the downloaded file is not a model the speech engine can load
};

namespace ModelDownloadErrors {
// The case name, as console lines print the error ("downloadFailed").
QString name(ModelDownloadError error);
// The sentence status lines show after "❌ Download failed: " and the like.
QString description(ModelDownloadError error);
} // namespace ModelDownloadErrors
