#pragma once

#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The application's in-process notifications by name. One instance for the
// process; senders emit, any number of receivers connect. It lives at the
// bottom of the house so that a service of any floor can post and the app and
// its views can listen. QML reaches it as the singleton AppNotifications
// (signals can be called to post).
class AppNotifications : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static AppNotifications &instance();
    static AppNotifications *create(QQmlEngine *, QJSEngine *);

Q_SIGNALS:
    void handleURL(const QUrl &url);        // "handleURL": an opened lumenquay:// URL
    void toggleUtilityWindow();             // "toggleUtilityWindow": show or hide the mini window
    void closeUtilityWindow();              // "CloseUtilityWindow"
    // "audioDeviceChanged": the user chose an input device; the object is that
    // AudioDevice (receivers ignore anything else).
    void audioDeviceChanged(const QVariant &device);

private:
    AppNotifications() = default;
};
