#pragma once

#include "capture/audiodevice.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class AudioDeviceManager;

// The Audio section of the settings screen: the microphone picker, the card
// that tells which device is in use or that it has gone, and the refresh.
//
// While the section exists it watches the chosen device id: every change to
// an id that is listed (a pick in the menu, or the default device the manager
// takes on a refresh) is passed to selectDevice(), which stores it and tells
// the capture side.
class AudioSection : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AudioDeviceManager *manager READ manager WRITE setManager NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    // The menu's items, one map each: id, displayName, isDefault. An empty
    // device list gives the one item "No devices found" with the id "".
    Q_PROPERTY(QVariantList pickerItems READ pickerItems NOTIFY changed)
    // The item of the chosen device, -1 when none matches.
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)
    Q_PROPERTY(StatusCard statusCard READ statusCard NOTIFY changed)
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY changed)
    Q_PROPERTY(bool selectedIsDefault READ selectedIsDefault NOTIFY changed)

public:
    enum class StatusCard { None, Selected, Missing };
    Q_ENUM(StatusCard)

    // Follows the process-wide device manager.
    explicit AudioSection(QObject *parent = nullptr);

    AudioDeviceManager *manager() const { return m_manager; }
    void setManager(AudioDeviceManager *manager);

    bool isLoading() const;
    QVariantList pickerItems() const;
    int currentIndex() const;
    StatusCard statusCard() const;
    QString selectedText() const;
    bool selectedIsDefault() const;

    // The first listed device with the chosen id, compared exactly.
    std::optional<AudioDevice> selectedDevice() const;

    // A pick in the menu, by item index.
    Q_INVOKABLE void choose(int index);
    // The refresh button, and the section coming on screen.
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void changed();

private:
    void onSelectedDeviceIdChanged();

    QPointer<AudioDeviceManager> m_manager;
};
