/*
 * Presents the audio device manager's input devices as a picker for QML and passes the manager's
 * chosen device back to it. setManager relays the manager's three change signals into the single
 * changed signal, so QML rereads every property on any of them. Each change of the selected id
 * that matches a listed device is handed to the manager's selectDevice. The manager is held
 * through a QPointer, so once it is destroyed the section reads as having no manager.
 */
#include "ui/settings/audiosection.h"

#include "capture/audiodevicemanager.h"

AudioSection::AudioSection(QObject *parent) : QObject(parent)
{
    setManager(&AudioDeviceManager::shared());
}

void AudioSection::setManager(AudioDeviceManager *manager)
{
    // Setting the same manager again does nothing, so connections are never doubled.
    if (manager == m_manager)
        return;
    if (m_manager)
        disconnect(m_manager, nullptr, this, nullptr);
    m_manager = manager;
    if (m_manager) {
        connect(m_manager, &AudioDeviceManager::availableInputDevicesChanged, this, &AudioSection::changed);
        connect(m_manager, &AudioDeviceManager::isLoadingChanged, this, &AudioSection::changed);
        connect(m_manager, &AudioDeviceManager::selectedDeviceIdChanged, this, &AudioSection::changed);
        // Connected after the changed relay, so for one id change the changed signal runs before
        // selectDevice.
        connect(m_manager, &AudioDeviceManager::selectedDeviceIdChanged, this,
                &AudioSection::onSelectedDeviceIdChanged);
    }
    Q_EMIT changed();
}

bool AudioSection::isLoading() const
{
    return m_manager && m_manager->isLoading();
}

QVariantList AudioSection::pickerItems() const
{
    QVariantList items;
    if (m_manager) {
        for (const AudioDevice &device : m_manager->availableInputDevices()) {
            items.append(QVariantMap{{QStringLiteral("id"), device.id},
                                     {QStringLiteral("displayName"), device.displayName()},
                                     {QStringLiteral("isDefault"), device.isDefault}});
        }
    }
    // The placeholder item keeps the menu from being empty. Choosing it sets an empty id.
    if (items.isEmpty()) {
        items.append(QVariantMap{{QStringLiteral("id"), QString()},
                                 {QStringLiteral("displayName"), QStringLiteral("No devices found")},
                                 {QStringLiteral("isDefault"), false}});
    }
    return items;
}

int AudioSection::currentIndex() const
{
    if (!m_manager)
        return -1;
    const QList<AudioDevice> &devices = m_manager->availableInputDevices();
    // With no devices, only the placeholder is listed. It is the current item, index 0, only while
    // no id is chosen.
    if (devices.isEmpty())
        return m_manager->selectedDeviceId().isEmpty() ? 0 : -1;
    for (int i = 0; i < devices.size(); ++i) {
        if (devices.at(i).id == m_manager->selectedDeviceId())
            return i;
    }
    // A chosen id that is not in the list gives -1, so the menu shows no current item.
    return -1;
}

std::optional<AudioDevice> AudioSection::selectedDevice() const
{
    if (!m_manager)
        return std::nullopt;
    for (const AudioDevice &device : m_manager->availableInputDevices()) {
        if (device.id == m_manager->selectedDeviceId())
            return device;
    }
    return std::nullopt;
}

AudioSection::StatusCard AudioSection::statusCard() const
{
    if (selectedDevice())
        return StatusCard::Selected;
    // A chosen id that matches no listed device gives the Missing card.
    if (m_manager && !m_manager->selectedDeviceId().isEmpty())
        return StatusCard::Missing;
    return StatusCard::None;
}

QString AudioSection::selectedText() const
{
    const std::optional<AudioDevice> device = selectedDevice();
    return device ? QStringLiteral("Selected: ") + device->displayName() : QString();
}

bool AudioSection::selectedIsDefault() const
{
    const std::optional<AudioDevice> device = selectedDevice();
    return device && device->isDefault;
}

void AudioSection::choose(int index)
{
    const QVariantList items = pickerItems();
    // Indexes into the same list the menu shows. With no devices, index 0 is the placeholder and
    // sets an empty id.
    if (!m_manager || index < 0 || index >= items.size())
        return;
    m_manager->setSelectedDeviceId(items.at(index).toMap().value(QStringLiteral("id")).toString());
}

void AudioSection::refresh()
{
    if (m_manager)
        m_manager->refreshDevices();
}

void AudioSection::onSelectedDeviceIdChanged()
{
    // Ids that are not listed are not passed on. m_manager cannot be null here, because
    // selectedDevice returns none without a manager.
    if (const std::optional<AudioDevice> device = selectedDevice())
        m_manager->selectDevice(*device);
}
