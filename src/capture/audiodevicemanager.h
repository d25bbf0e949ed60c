#pragma once

#include "capture/audiodevice.h"

#include <QList>
#include <QObject>
#include <QThreadPool>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class AudioDeviceList;
class QQmlEngine;
class QJSEngine;

// The machine's audio input devices and the user's chosen one, kept under
// "selectedAudioDevice" in the settings. One instance for the process.
class AudioDeviceManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList availableInputDevices READ availableInputDevicesForQml NOTIFY availableInputDevicesChanged)
    // Written by the settings' device picker; selectDevice() stores and announces a choice.
    Q_PROPERTY(QString selectedDeviceId READ selectedDeviceId WRITE setSelectedDeviceId NOTIFY selectedDeviceIdChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    enum class AudioDeviceError { cannotGetDevices, cannotGetDeviceProperties, noInputDevices };

    static AudioDeviceManager &shared();
    static AudioDeviceManager *create(QQmlEngine *, QJSEngine *);

    // For tests: a manager over any device list.
    explicit AudioDeviceManager(std::unique_ptr<AudioDeviceList> devices, QObject *parent = nullptr);
    ~AudioDeviceManager() override;

    // Stops listening to the sound server and waits for a refresh under way.
    void stopFollowingDevices();

    const QList<AudioDevice> &availableInputDevices() const { return m_devices; }
    QVariantList availableInputDevicesForQml() const;
    QString selectedDeviceId() const { return m_selectedDeviceId; }
    void setSelectedDeviceId(const QString &id);
    bool isLoading() const { return m_isLoading; }

    Q_INVOKABLE void refreshDevices();
    Q_INVOKABLE void selectDevice(const AudioDevice &device);

    // Reads the device list (blocking) and orders it: default first, then by
    // display name, ties in discovery order.
    std::optional<QList<AudioDevice>> enumerateInputDevices(AudioDeviceError *error = nullptr);
    static QList<AudioDevice> sortDevices(QList<AudioDevice> devices);

    void saveSelectedDevice();
    void loadSelectedDevice();

    static QString errorName(AudioDeviceError error);

Q_SIGNALS:
    void availableInputDevicesChanged();
    void selectedDeviceIdChanged();
    void isLoadingChanged();
    // A refresh finished, with or without success.
    void refreshFinished();

private:
    void setLoading(bool loading);
    void applyRefresh(std::optional<QList<AudioDevice>> devices, AudioDeviceError error);

    std::unique_ptr<AudioDeviceList> m_list;
    QList<AudioDevice> m_devices;
    QString m_selectedDeviceId;
    bool m_isLoading = false;
    // Reads the device list off the main thread; refreshes post back to us.
    QThreadPool m_enumeration;
};
