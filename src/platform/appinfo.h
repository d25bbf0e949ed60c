#pragma once

#include <QCoreApplication>
#include <QString>
#include <optional>

// The running build's version texts.
namespace AppInfo {
// The version users see ("0.1.0").
inline std::optional<QString> version()
{
    const QString v = QCoreApplication::applicationVersion();
    return v.isEmpty() ? std::nullopt : std::optional<QString>(v);
}

// The build number a release build is given (-DLUMENQUAY_BUILD_NUMBER=...); none otherwise.
inline std::optional<QString> buildNumber()
{
    const QString n = QStringLiteral(LUMENQUAY_BUILD_NUMBER);
    return n.isEmpty() ? std::nullopt : std::optional<QString>(n);
}
} // namespace AppInfo
