/*
 * Lists audio inputs and follows their arrival and removal through the shared PulseAudio main
 * loop, always under the loop's lock. Each source that isInput() accepts becomes a Device. The
 * source named as the server's default is flagged. The change handler is stored and called from
 * one event listener, registered at most once.
 */
#include "platform/pulseaudiodevicelist.h"

PulseAudioDeviceList::PulseAudioDeviceList() : m_loop(PulseMainLoop::acquire()) {}

PulseAudioDeviceList::~PulseAudioDeviceList()
{
    // The listener is removed under the lock, so it cannot fire into the object being destroyed.
    PulseMainLoop::Locker lock(*m_loop);
    if (m_listenerId)
        m_loop->removeEventListener(m_listenerId);
}

std::optional<std::vector<AudioDeviceList::Device>> PulseAudioDeviceList::inputDevices()
{
    PulseMainLoop::Locker lock(*m_loop);
    if (!m_loop->ensureConnected())
        return std::nullopt;
    PulseMainLoop::ServerInfo server;
    // Without the server's answer no device is marked default; the list stands.
    const bool haveServer = m_loop->serverInfo(&server);
    std::vector<PulseMainLoop::SourceInfo> sources;
    if (!m_loop->sources(&sources))
        return std::nullopt;

    std::vector<Device> devices;
    for (const auto &source : sources) {
        if (!source.isInput())
            continue;
        Device device;
        device.uniqueId = source.name;
        device.name = source.description;
        device.manufacturer = source.vendor;
        device.objectId = source.index;
        // A source whose name equals the server's default source name is marked. If serverInfo
        // failed, no device is marked.
        device.isDefault = haveServer && source.name == server.defaultSourceName;
        devices.push_back(std::move(device));
    }
    return devices;
}

void PulseAudioDeviceList::setChangeHandler(std::function<void()> handler)
{
    PulseMainLoop::Locker lock(*m_loop);
    m_handler = std::move(handler);
    // Only the first non-empty handler registers a listener; later calls just replace the function
    // that listener calls.
    if (m_listenerId || !m_handler)
        return;
    // Subscribing needs a context; without a server there is nothing to follow yet.
    if (!m_loop->ensureConnected())
        return;
    m_listenerId = m_loop->addEventListener([this](pa_subscription_event_type_t type, uint32_t) {
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        // Only sources appearing or disappearing count; CHANGE events (a source's properties
        // changing) are ignored.
        if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind != PA_SUBSCRIPTION_EVENT_CHANGE && m_handler)
            m_handler();
    });
}
