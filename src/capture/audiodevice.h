#pragma once

#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One audio input device. id is the sound server's name for it, deviceID its
// index there (valid only while the device stays attached).
struct AudioDevice {
    Q_GADGET
    QML_VALUE_TYPE(audioDevice)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString manufacturer MEMBER manufacturer)
    Q_PROPERTY(bool isDefault MEMBER isDefault)
    Q_PROPERTY(uint deviceID MEMBER deviceID)
    Q_PROPERTY(QString displayName READ displayName)

public:
    QString id;
    QString name;
    QString manufacturer;
    bool isDefault = false;
    quint32 deviceID = 0;

    // The name alone when it already says who made the device.
    QString displayName() const;

    friend bool operator==(const AudioDevice &, const AudioDevice &) = default;
};

Q_DECLARE_METATYPE(AudioDevice)
