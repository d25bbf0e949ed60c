/*
 * Keeps the list of audio input devices and the chosen device's id in step with the sound server.
 * A refresh reads the list on a small thread pool, sorts it, and posts the result back, where
 * applyRefresh replaces the list, adopts the default device when nothing is chosen yet, and drops
 * the loading flag. Changes reported by the sound server, which arrive on the server's own thread,
 * only queue another refresh. The chosen id is read from the settings at construction, before the
 * first refresh runs, and is written back when a default is adopted or selectDevice is called.
 */
#include "capture/audiodevicemanager.h"

#include "platform/appnotifications.h"
#include "platform/console.h"
#include "platform/processwide.h"
#include "platform/pulseaudiodevicelist.h"

#include <QCoreApplication>
#include <QSettings>
#include <algorithm>

namespace {
const QString kSelectedDeviceKey = QStringLiteral("selectedAudioDevice");
} // namespace

AudioDeviceManager &AudioDeviceManager::shared()
{
    // The lambda runs only on the first call; every later call returns the same object.
    static AudioDeviceManager *manager = [] {
        auto *made = new AudioDeviceManager(std::make_unique<PulseAudioDeviceList>());
        // The manager outlives the application object, the sound server's
        // thread does not stop with it: a device appearing while the process
        // exits would post to a finished application, and a refresh would
        // still be talking to the server while exit() tears the process down.
        qAddPostRoutine([] { shared().stopFollowingDevices(); });
        return made;
    }();
    return *manager;
}

// QML's singleton factory: every engine is handed the one process-wide manager through
// sharedForQml.
AudioDeviceManager *AudioDeviceManager::create(QQmlEngine *, QJSEngine *)
{
    return sharedForQml(shared());
}

AudioDeviceManager::AudioDeviceManager(std::unique_ptr<AudioDeviceList> devices, QObject *parent)
    : QObject(parent), m_list(std::move(devices))
{
    // At most two refreshes read the device list at the same time; further ones wait in the pool.
    m_enumeration.setMaxThreadCount(2);
    // Queued, so the first refresh runs only once the event loop does, and after
    // loadSelectedDevice below has restored the stored id, which applyRefresh then keeps instead
    // of adopting the default.
    QMetaObject::invokeMethod(this, &AudioDeviceManager::refreshDevices, Qt::QueuedConnection);
    loadSelectedDevice();
    // Called on the sound server's thread: only schedule a refresh here.
    m_list->setChangeHandler(
        [this] { QMetaObject::invokeMethod(this, &AudioDeviceManager::refreshDevices, Qt::QueuedConnection); });
}

AudioDeviceManager::~AudioDeviceManager()
{
    stopFollowingDevices();
}

void AudioDeviceManager::stopFollowingDevices()
{
    // Cleared first, so no new refresh can be queued while the wait below runs.
    m_list->setChangeHandler(nullptr);
    // Refreshes in flight post back to this object: let them finish first.
    m_enumeration.waitForDone();
}

QVariantList AudioDeviceManager::availableInputDevicesForQml() const
{
    QVariantList list;
    // Each device goes to QML wrapped as the gadget, so its properties, displayName included, can
    // be read there.
    for (const AudioDevice &device : m_devices)
        list.append(QVariant::fromValue(device));
    return list;
}

QString AudioDeviceManager::errorName(AudioDeviceError error)
{
    switch (error) {
    case AudioDeviceError::cannotGetDevices:
        return QStringLiteral("cannotGetDevices");
    case AudioDeviceError::cannotGetDeviceProperties:
        return QStringLiteral("cannotGetDeviceProperties");
    case AudioDeviceError::noInputDevices:
        return QStringLiteral("noInputDevices");
    }
    // Reached only for a value outside the enum; gives an empty string.
    return {};
}

std::optional<QList<AudioDevice>> AudioDeviceManager::enumerateInputDevices(AudioDeviceError *error)
{
    // An empty optional means the sound server could not be asked; that is the only error this
    // method reports.
    const auto found = m_list->inputDevices();
    if (!found) {
        if (error)
            *error = AudioDeviceError::cannotGetDevices;
        return std::nullopt;
    }
    QList<AudioDevice> devices;
    for (const auto &entry : *found) {
        AudioDevice device;
        device.deviceID = entry.objectId;
        // Without a unique id the object index stands in as text: objectId 57 gives id "57", which
        // holds only while the device stays attached.
        device.id = entry.uniqueId.isEmpty() ? QString::number(entry.objectId) : entry.uniqueId;
        device.name = entry.name.isEmpty() ? QStringLiteral("Unknown") : entry.name;
        device.manufacturer = entry.manufacturer;
        device.isDefault = entry.isDefault;
        devices.append(device);
    }
    return sortDevices(std::move(devices));
}

QList<AudioDevice> AudioDeviceManager::sortDevices(QList<AudioDevice> devices)
{
    // Stable, so devices that tie keep their discovery order. A default device comes before every
    // other one whatever its name, and names compare by code points, so "Zoom" sorts before
    // "apple".
    std::stable_sort(devices.begin(), devices.end(), [](const AudioDevice &a, const AudioDevice &b) {
        if (a.isDefault != b.isDefault)
            return a.isDefault;
        // Ordinary comparison by code points, not by the user's collation.
        return a.displayName() < b.displayName();
    });
    return devices;
}

void AudioDeviceManager::refreshDevices()
{
    setLoading(true);
    // Runs on a pool thread; only the result posted back touches the manager's state.
    m_enumeration.start([this] {
        // Preset to the one error enumerateInputDevices can report, so the value passed on is
        // defined whenever devices is empty.
        AudioDeviceError error = AudioDeviceError::cannotGetDevices;
        auto devices = enumerateInputDevices(&error);
        // The queued call runs on the thread that owns the manager, so m_devices and the signals
        // change only there.
        QMetaObject::invokeMethod(
            this, [this, devices = std::move(devices), error]() mutable { applyRefresh(std::move(devices), error); },
            Qt::QueuedConnection);
    });
}

void AudioDeviceManager::applyRefresh(std::optional<QList<AudioDevice>> devices, AudioDeviceError error)
{
    // On failure the previous list stays as it was, but loading still ends and refreshFinished
    // still fires.
    if (!devices) {
        Console::print(QStringLiteral("❌ [AudioDeviceManager] Failed to discover devices: ") + errorName(error));
        setLoading(false);
        Q_EMIT refreshFinished();
        return;
    }
    m_devices = std::move(*devices);
    Q_EMIT availableInputDevicesChanged();
    // The default is adopted and saved only when nothing is chosen; a stored id is kept even when
    // no listed device has it.
    if (m_selectedDeviceId.isEmpty()) {
        const auto it = std::find_if(m_devices.cbegin(), m_devices.cend(),
                                     [](const AudioDevice &d) { return d.isDefault; });
        if (it != m_devices.cend()) {
            m_selectedDeviceId = it->id;
            Q_EMIT selectedDeviceIdChanged();
            saveSelectedDevice();
        }
    }
    setLoading(false);
    Q_EMIT refreshFinished();
}

void AudioDeviceManager::selectDevice(const AudioDevice &device)
{
    // The id changes, and its signal fires, only when it differs, but the choice is saved and
    // announced on every call; setSelectedDeviceId, by contrast, neither saves nor announces.
    if (m_selectedDeviceId != device.id) {
        m_selectedDeviceId = device.id;
        Q_EMIT selectedDeviceIdChanged();
    }
    saveSelectedDevice();
    Console::print(QStringLiteral("🎤 [AudioDeviceManager] Selected audio device: ") + device.displayName());
    Q_EMIT AppNotifications::instance().audioDeviceChanged(QVariant::fromValue(device));
}

void AudioDeviceManager::setSelectedDeviceId(const QString &id)
{
    if (id == m_selectedDeviceId)
        return;
    m_selectedDeviceId = id;
    Q_EMIT selectedDeviceIdChanged();
}

void AudioDeviceManager::saveSelectedDevice()
{
    QSettings().setValue(kSelectedDeviceKey, m_selectedDeviceId);
}

void AudioDeviceManager::loadSelectedDevice()
{
    const QString stored = QSettings().value(kSelectedDeviceKey).toString();
    // A missing key reads as an empty string, meaning no device is chosen yet.
    if (stored != m_selectedDeviceId) {
        m_selectedDeviceId = stored;
        Q_EMIT selectedDeviceIdChanged();
    }
}

void AudioDeviceManager::setLoading(bool loading)
{
    // Setting the same value again emits nothing.
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}
