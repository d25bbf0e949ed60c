#pragma once

#include "platform/audiodevicelist.h"
#include "platform/pulsemainloop.h"

#include <memory>

// Input devices are the PulseAudio sources that are not monitors of an output.
class PulseAudioDeviceList final : public AudioDeviceList
{
public:
    PulseAudioDeviceList();
    ~PulseAudioDeviceList() override;

    std::optional<std::vector<Device>> inputDevices() override;
    void setChangeHandler(std::function<void()> handler) override;

private:
    std::shared_ptr<PulseMainLoop> m_loop;
    std::function<void()> m_handler;
    int m_listenerId = 0;
};
