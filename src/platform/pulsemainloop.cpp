/*
 * Keeps one libpulse threaded main loop and one context per process, handed out by acquire() and
 * shut down when the last shared pointer is released. Callers take lock(), call ensureConnected(),
 * then one of the queries. Each query sends a request whose callback runs on the loop thread,
 * fills a Request on the caller's stack and calls signal(), while waitFor() sleeps in wait() until
 * the operation leaves the running state. Server events reach the registered listeners through the
 * one subscription set up at connect time.
 */
#include "platform/pulsemainloop.h"

#include <QByteArray>

namespace {
std::mutex g_instanceMutex;
// Weak, so it does not keep the loop alive: once every holder lets go, the next acquire() builds a
// fresh loop.
std::weak_ptr<PulseMainLoop> g_instance;

QString fromUtf8(const char *s)
{
    return s ? QString::fromUtf8(s) : QString();
}
} // namespace

std::shared_ptr<PulseMainLoop> PulseMainLoop::acquire()
{
    std::lock_guard guard(g_instanceMutex);
    std::shared_ptr<PulseMainLoop> loop = g_instance.lock();
    if (!loop) {
        // The constructor is private, so the object is made with new here rather than through
        // make_shared.
        loop.reset(new PulseMainLoop);
        g_instance = loop;
    }
    return loop;
}

PulseMainLoop::PulseMainLoop()
{
    m_loop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_set_name(m_loop, "lumenquay-pulse");
    pa_threaded_mainloop_start(m_loop);
}

PulseMainLoop::~PulseMainLoop()
{
    // Tearing down the context needs the lock, but the thread must be stopped without holding it,
    // so the lock is released before the stop.
    lock();
    disconnectContext();
    unlock();
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

void PulseMainLoop::lock()
{
    pa_threaded_mainloop_lock(m_loop);
}

void PulseMainLoop::unlock()
{
    pa_threaded_mainloop_unlock(m_loop);
}

void PulseMainLoop::signal()
{
    pa_threaded_mainloop_signal(m_loop, 0);
}

void PulseMainLoop::wait()
{
    // Releases the lock while asleep and takes it back before returning, so it must be called with
    // the lock held, and something has to call signal() to wake it.
    pa_threaded_mainloop_wait(m_loop);
}

void PulseMainLoop::disconnectContext()
{
    if (!m_context)
        return;
    // Callbacks are cleared first so that no state change or event from the dying context reaches
    // this object.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
    m_subscribed = false;
}

void PulseMainLoop::contextStateChanged(pa_context *, void *userdata)
{
    static_cast<PulseMainLoop *>(userdata)->signal();
}

void PulseMainLoop::subscriptionEvent(pa_context *, pa_subscription_event_type_t type, uint32_t index,
                                      void *userdata)
{
    auto *self = static_cast<PulseMainLoop *>(userdata);
    // A listener may remove itself while being called: walk a copy.
    const auto listeners = self->m_listeners;
    for (const auto &entry : listeners)
        entry.second(type, index);
}

bool PulseMainLoop::ensureConnected()
{
    // A context that exists but is not ready, for example one that failed after the server went
    // away, is dropped and a new one is built.
    if (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY)
        return true;
    disconnectContext();

    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Lumenquay");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "com.lumenquay.app");
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Lumenquay", props);
    pa_proplist_free(props);
    if (!m_context)
        return false;
    pa_context_set_state_callback(m_context, &PulseMainLoop::contextStateChanged, this);
    // Never start a sound server of our own: no server means no capture.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        disconnectContext();
        return false;
    }
    // contextStateChanged signals on every state change, so this loop wakes once per step of the
    // handshake until the context is ready or has failed.
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            disconnectContext();
            return false;
        }
        wait();
    }

    pa_context_set_subscribe_callback(m_context, &PulseMainLoop::subscriptionEvent, this);
    const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE
                                                          | PA_SUBSCRIPTION_MASK_SERVER);
    // A failed subscription is not fatal: the connection still counts as made, and m_subscribed
    // records the outcome.
    m_subscribed = waitFor(pa_context_subscribe(
        m_context, mask, [](pa_context *, int, void *userdata) { static_cast<PulseMainLoop *>(userdata)->signal(); },
        this));
    return true;
}

bool PulseMainLoop::waitFor(pa_operation *op)
{
    if (!op)
        return false;
    // Any callback may signal, so waking up does not mean this operation is finished; the state is
    // checked again after each wait.
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        wait();
    // A cancelled operation, for example one cut off when the context dies, counts as not done.
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return done;
}

bool PulseMainLoop::serverInfo(ServerInfo *info)
{
    if (!m_context)
        return false;
    // Can live on this stack frame because waitFor does not return until the operation has
    // finished.
    struct Request {
        PulseMainLoop *loop;
        ServerInfo *info;
        bool answered = false;
    } request{this, info};
    pa_operation *op = pa_context_get_server_info(
        m_context,
        [](pa_context *, const pa_server_info *i, void *userdata) {
            auto *r = static_cast<Request *>(userdata);
            // A null answer leaves answered false, so the call reports failure even though the
            // operation completes.
            if (i) {
                r->info->defaultSinkName = fromUtf8(i->default_sink_name);
                r->info->defaultSourceName = fromUtf8(i->default_source_name);
                r->answered = true;
            }
            r->loop->signal();
        },
        &request);
    return waitFor(op) && request.answered;
}

bool PulseMainLoop::sources(std::vector<SourceInfo> *list)
{
    if (!m_context)
        return false;
    struct Request {
        PulseMainLoop *loop;
        std::vector<SourceInfo> *list;
        bool failed = false;
    } request{this, list};
    // Cleared first so entries from an earlier call never mix with this listing.
    list->clear();
    pa_operation *op = pa_context_get_source_info_list(
        m_context,
        [](pa_context *, const pa_source_info *i, int eol, void *userdata) {
            auto *r = static_cast<Request *>(userdata);
            // The callback runs once per source with eol 0, then once more with eol 1 at the end
            // or with a negative eol on error; only that last call signals.
            if (eol < 0)
                r->failed = true;
            if (eol != 0) {
                r->loop->signal();
                return;
            }
            SourceInfo s;
            s.name = fromUtf8(i->name);
            s.description = fromUtf8(i->description);
            s.vendor = fromUtf8(pa_proplist_gets(i->proplist, PA_PROP_DEVICE_VENDOR_NAME));
            s.index = i->index;
            s.monitorOfSink = i->monitor_of_sink;
            s.channels = i->channel_map.channels;
            r->list->push_back(std::move(s));
        },
        &request);
    return waitFor(op) && !request.failed;
}

bool PulseMainLoop::sinkMonitorName(const QString &sinkName, QString *monitorName)
{
    if (!m_context)
        return false;
    struct Request {
        PulseMainLoop *loop;
        QString *monitor;
        bool found = false;
    } request{this, monitorName};
    const QByteArray name = sinkName.toUtf8();
    pa_operation *op = pa_context_get_sink_info_by_name(
        m_context, name.constData(),
        [](pa_context *, const pa_sink_info *i, int eol, void *userdata) {
            auto *r = static_cast<Request *>(userdata);
            // A sink with an empty monitor name counts as not found, and monitorName is written
            // only on a match.
            if (eol == 0 && i && i->monitor_source_name && *i->monitor_source_name) {
                *r->monitor = QString::fromUtf8(i->monitor_source_name);
                r->found = true;
            }
            if (eol != 0)
                r->loop->signal();
        },
        &request);
    return waitFor(op) && request.found;
}

bool PulseMainLoop::sourceExists(const QString &sourceName)
{
    if (!m_context)
        return false;
    struct Request {
        PulseMainLoop *loop;
        bool found = false;
    } request{this};
    const QByteArray name = sourceName.toUtf8();
    pa_operation *op = pa_context_get_source_info_by_name(
        m_context, name.constData(),
        [](pa_context *, const pa_source_info *i, int eol, void *userdata) {
            auto *r = static_cast<Request *>(userdata);
            if (eol == 0 && i)
                r->found = true;
            if (eol != 0)
                r->loop->signal();
        },
        &request);
    return waitFor(op) && request.found;
}

bool PulseMainLoop::defaultOutputMonitor(QString *sinkName, QString *monitorName, QString *error)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    // Each step needs the one before it, and error names the first step that failed; sinkName is
    // written only when all three succeed.
    if (!ensureConnected())
        return fail(QStringLiteral("The sound server is not reachable"));
    ServerInfo server;
    if (!serverInfo(&server) || server.defaultSinkName.isEmpty())
        return fail(QStringLiteral("The sound server has no default output"));
    if (!sinkMonitorName(server.defaultSinkName, monitorName))
        return fail(QStringLiteral("The default output has no monitor to record from"));
    *sinkName = server.defaultSinkName;
    return true;
}

int PulseMainLoop::addEventListener(EventListener listener)
{
    // Ids start at 1 and only grow, so this loop never hands out a removed listener's id again.
    const int id = m_nextListenerId++;
    m_listeners.emplace_back(id, std::move(listener));
    return id;
}

void PulseMainLoop::removeEventListener(int id)
{
    // An unknown id removes nothing.
    std::erase_if(m_listeners, [id](const auto &entry) { return entry.first == id; });
}
