#pragma once

#include <QUrl>

// Opens an address in the user's default browser (or the handler the desktop
// associates with its scheme). Services take one through a setter so that tests
// can record what would have been opened.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual bool openUrl(const QUrl &url) = 0;

    // The desktop's opener (QDesktopServices).
    static UrlOpener &desktop();
};

class DesktopUrlOpener : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override;
};
