#pragma once

#include <pulse/pulseaudio.h>

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// One threaded PulseAudio main loop and context for the whole process, shared
// by reference count: the first user starts it, the last one to let go stops
// it. Every libpulse call is made while holding lock(); callbacks run on the
// loop's thread with the lock already held.
class PulseMainLoop
{
public:
    struct SourceInfo {
        QString name;
        QString description;
        QString vendor;
        uint32_t index = PA_INVALID_INDEX;
        uint32_t monitorOfSink = PA_INVALID_INDEX;
        int channels = 0;

        // A capture device of its own, not the monitor of an output.
        bool isInput() const { return monitorOfSink == PA_INVALID_INDEX && channels > 0; }
    };
    struct ServerInfo {
        QString defaultSinkName;
        QString defaultSourceName;
    };

    // Scoped lock of the loop.
    class Locker
    {
    public:
        explicit Locker(PulseMainLoop &loop) : m_loop(loop) { m_loop.lock(); }
        ~Locker() { m_loop.unlock(); }
        Locker(const Locker &) = delete;
        Locker &operator=(const Locker &) = delete;

    private:
        PulseMainLoop &m_loop;
    };

    static std::shared_ptr<PulseMainLoop> acquire();
    ~PulseMainLoop();

    void lock();
    void unlock();
    void signal();
    void wait();

    // Under the lock: connects (or reconnects after a server restart) and
    // waits until the context is ready. False when no server is reachable.
    bool ensureConnected();
    pa_context *context() const { return m_context; }
    pa_mainloop_api *api() const { return pa_threaded_mainloop_get_api(m_loop); }

    // Under the lock, after ensureConnected(); each waits for its answer.
    bool serverInfo(ServerInfo *info);
    bool sources(std::vector<SourceInfo> *list);
    bool sinkMonitorName(const QString &sinkName, QString *monitorName);
    bool sourceExists(const QString &name);

    // Under the lock: connects and finds the monitor of the default output,
    // which is where system audio is recorded from. error says why not.
    bool defaultOutputMonitor(QString *sinkName, QString *monitorName, QString *error);

    // Server events (sources, sinks, server) fan out to every listener, on the
    // loop's thread with the lock held. Listeners must not block.
    using EventListener = std::function<void(pa_subscription_event_type_t type, uint32_t index)>;
    int addEventListener(EventListener listener);
    void removeEventListener(int id);

    // Waits for an operation to finish (under the lock); drops it afterwards.
    bool waitFor(pa_operation *op);

private:
    PulseMainLoop();
    void disconnectContext();
    static void contextStateChanged(pa_context *c, void *userdata);
    static void subscriptionEvent(pa_context *c, pa_subscription_event_type_t type, uint32_t index,
                                  void *userdata);

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    std::vector<std::pair<int, EventListener>> m_listeners;
    int m_nextListenerId = 1;
    bool m_subscribed = false;
};
