#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

// The machine's audio input devices as the sound server lists them.
class AudioDeviceList
{
public:
    struct Device {
        QString uniqueId;     // stable across restarts; empty when unknown
        QString name;         // empty when unknown
        QString manufacturer; // empty when unknown
        uint32_t objectId = 0;
        bool isDefault = false;
    };

    virtual ~AudioDeviceList() = default;

    // Input devices in the server's order; none when the list cannot be read.
    // Blocks: call off the main thread.
    virtual std::optional<std::vector<Device>> inputDevices() = 0;
    // Called on any thread whenever an input device comes or goes.
    virtual void setChangeHandler(std::function<void()> handler) = 0;
};
