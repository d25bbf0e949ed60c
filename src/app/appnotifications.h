#pragma once

#include <QObject>
#include <QUrl>

// The application's in-process notifications by name. One instance for the
// process; senders emit, any number of receivers connect.
class AppNotifications : public QObject
{
    Q_OBJECT
public:
    static AppNotifications &instance();

Q_SIGNALS:
    void handleURL(const QUrl &url);        // "handleURL": an opened lumenquay:// URL
    void toggleUtilityWindow();             // "toggleUtilityWindow": show or hide the mini window
    void closeUtilityWindow();              // "CloseUtilityWindow"
    void audioDeviceChanged();              // "audioDeviceChanged": the input device list changed

private:
    AppNotifications() = default;
};
