#pragma once

#include "platform/urlopener.h"

#include <QList>
#include <QUrl>

// Records the addresses it is asked to open in place of a browser.
struct RecordingOpener : UrlOpener {
    QList<QUrl> opened;
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return true;
    }
};
