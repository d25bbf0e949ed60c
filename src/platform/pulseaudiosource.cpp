/*
 * Records system audio from the default output's monitor source and the microphone as two
 * PulseAudio record streams on the shared main loop. start() and stop() take the loop's lock on
 * the caller's thread. The stream callbacks, the server-event listener and the watchdog run on the
 * loop's thread. They share the running and failed flags, the per-stream last-data times and the
 * two handlers. When the default output changes, the system stream is reopened on the new monitor.
 * A watchdog that ticks every second reports a failure, at most once, when either stream has
 * delivered nothing for too long.
 */
#include "platform/pulseaudiosource.h"

#include <pulse/rtclock.h>

namespace {
constexpr uint32_t kSampleRate = 48000;
constexpr uint8_t kChannels = 2;
// The watchdog interval in microseconds: one second.
constexpr pa_usec_t kWatchdogPeriodUs = 1000 * 1000;

QString streamLabel(AudioSource::OutputType type)
{
    return type == AudioSource::OutputType::SystemAudio ? QStringLiteral("system audio")
                                                        : QStringLiteral("microphone");
}
} // namespace

// Per-stream context passed as userdata to both stream callbacks. established marks a stream that
// reached READY at least once, so a later failure can be told apart from failing to open.
struct PulseAudioSource::Stream {
    PulseAudioSource *owner = nullptr;
    OutputType type = OutputType::Microphone;
    pa_stream *stream = nullptr;
    QString device;
    bool established = false;
};

PulseAudioSource::PulseAudioSource() : m_loop(PulseMainLoop::acquire()) {}

PulseAudioSource::~PulseAudioSource()
{
    stop();
}

QString PulseAudioSource::systemAudioDevice() const
{
    PulseMainLoop::Locker lock(*m_loop);
    return m_systemDevice;
}

bool PulseAudioSource::start(const QString &microphoneId, BufferHandler onBuffer, FailureHandler onFailure,
                             QString *error)
{
    PulseMainLoop::Locker lock(*m_loop);
    // Any earlier capture is torn down first, so start() also serves as a restart.
    stopLocked();

    // Every failure path closes whatever was already opened and clears the handlers before giving
    // the reason.
    auto fail = [&](const QString &reason) {
        stopLocked();
        if (error)
            *error = reason;
        return false;
    };

    QString sink;
    QString monitor;
    QString reason;
    if (!m_loop->defaultOutputMonitor(&sink, &monitor, &reason))
        return fail(reason);

    // A chosen microphone that has gone away falls back to the default input.
    QString microphone;
    // An empty id, or one no longer present, leaves microphone empty; an empty name connects to
    // the server's default source.
    if (!microphoneId.isEmpty() && m_loop->sourceExists(microphoneId))
        microphone = microphoneId;

    m_onBuffer = std::move(onBuffer);
    m_onFailure = std::move(onFailure);
    m_failed = false;
    m_running = true;
    m_systemSink = sink;
    // Both times start at now, so each stream gets the whole silence limit to deliver its first
    // block.
    m_lastSystemData = m_lastMicrophoneData = pa_rtclock_now();

    // Both opens wait until the stream is READY or has failed.
    if (!openStream(OutputType::SystemAudio, monitor, true, &reason))
        return fail(reason);
    if (!openStream(OutputType::Microphone, microphone, true, &reason))
        return fail(reason);

    // Registered only after both streams run. Any server-facility event may mean the default
    // output changed, so the follower looks again.
    m_listenerId = m_loop->addEventListener([this](pa_subscription_event_type_t type, uint32_t) {
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER)
            followDefaultSink();
    });
    armWatchdog();
    return true;
}

void PulseAudioSource::stop()
{
    PulseMainLoop::Locker lock(*m_loop);
    stopLocked();
}

void PulseAudioSource::stopLocked()
{
    // Cleared first, so any callback still pending sees a stopped source and does nothing.
    m_running = false;
    if (m_listenerId) {
        m_loop->removeEventListener(m_listenerId);
        m_listenerId = 0;
    }
    if (m_watchdog) {
        m_loop->api()->time_free(m_watchdog);
        m_watchdog = nullptr;
    }
    closeStream(m_system);
    closeStream(m_microphone);
    m_systemDevice.clear();
    m_systemSink.clear();
    m_onBuffer = nullptr;
    m_onFailure = nullptr;
}

bool PulseAudioSource::openStream(OutputType type, const QString &device, bool wait, QString *error)
{
    // Opening replaces whatever stream this slot already holds.
    std::unique_ptr<Stream> &slot = type == OutputType::SystemAudio ? m_system : m_microphone;
    closeStream(slot);
    // The server's own reason for the last failure, after what we tried.
    auto refuse = [&](const QString &what) {
        if (error)
            *error = what.arg(streamLabel(type), QString::fromUtf8(pa_strerror(pa_context_errno(m_loop->context()))));
        return false;
    };

    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kSampleRate, kChannels};
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    const QByteArray name = type == OutputType::SystemAudio ? QByteArrayLiteral("Lumenquay system audio")
                                                            : QByteArrayLiteral("Lumenquay microphone");
    pa_stream *s = pa_stream_new(m_loop->context(), name.constData(), &spec, &map);
    if (!s)
        return refuse(QStringLiteral("Cannot create the %1 stream: %2"));

    auto stream = std::make_unique<Stream>();
    stream->owner = this;
    stream->type = type;
    stream->stream = s;
    stream->device = device;
    pa_stream_set_read_callback(s, &PulseAudioSource::readCallback, stream.get());
    pa_stream_set_state_callback(s, &PulseAudioSource::stateCallback, stream.get());

    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    // A frame is 2 channels × 4 bytes = 8 bytes, so fragsize asks for blocks of kFragmentFrames ×
    // 8 bytes. The fields set to -1 are left to the server, and ADJUST_LATENCY lets the server
    // size its buffering around that fragment.
    attr.fragsize = static_cast<uint32_t>(kFragmentFrames * pa_frame_size(&spec));

    // System audio is moved by us when the default output changes, never by the
    // server (which would rescue it onto some other source).
    auto flags = PA_STREAM_ADJUST_LATENCY;
    if (type == OutputType::SystemAudio)
        flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
    const QByteArray deviceName = device.toUtf8();
    // An empty device name is passed as null, which records from the server's default.
    if (pa_stream_connect_record(s, device.isEmpty() ? nullptr : deviceName.constData(), &attr, flags) < 0) {
        refuse(QStringLiteral("Cannot record %1: %2"));
        // The callbacks are detached before the unref, so none fires with the Stream about to be
        // freed.
        pa_stream_set_read_callback(s, nullptr, nullptr);
        pa_stream_set_state_callback(s, nullptr, nullptr);
        pa_stream_unref(s);
        return false;
    }
    // The slot now owns the Stream whose address the callbacks hold as userdata.
    slot = std::move(stream);
    if (type == OutputType::SystemAudio)
        m_systemDevice = device;

    // The follower reopens the stream from the loop's own thread and cannot block there; it
    // returns at once.
    if (!wait)
        return true;
    // Each wait() returns after stateCallback signals, and the state is read again. A failed or
    // terminated state ends the loop with the server's reason.
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(s);
        if (state == PA_STREAM_READY)
            return true;
        if (!PA_STREAM_IS_GOOD(state))
            return refuse(QStringLiteral("Cannot record %1: %2"));
        m_loop->wait();
    }
}

void PulseAudioSource::closeStream(std::unique_ptr<Stream> &stream)
{
    if (!stream)
        return;
    pa_stream_set_read_callback(stream->stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream->stream, nullptr, nullptr);
    // Only a stream still connecting or ready is disconnected; the unref releases our reference
    // either way.
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream->stream)))
        pa_stream_disconnect(stream->stream);
    pa_stream_unref(stream->stream);
    stream.reset();
}

void PulseAudioSource::followDefaultSink()
{
    // Runs only while capturing, before any failure, and with a context to ask.
    if (!m_running || m_failed || !m_loop->context())
        return;
    // Runs on the loop's thread: ask without waiting and act in the answers.
    pa_operation *op = pa_context_get_server_info(
        m_loop->context(),
        [](pa_context *c, const pa_server_info *info, void *userdata) {
            auto *self = static_cast<PulseAudioSource *>(userdata);
            if (!self->m_running || self->m_failed)
                return;
            if (!info || !info->default_sink_name) {
                self->reportFailure(QStringLiteral("The sound server has no default output"));
                return;
            }
            const QString sink = QString::fromUtf8(info->default_sink_name);
            // Same output and a stream still open: nothing to do. After stateCallback closed the
            // stream, even an unchanged output is reopened.
            if (sink == self->m_systemSink && self->m_system)
                return;
            // Remembered before the sink lookup answers, so a repeated event for this output
            // returns early while the stream exists.
            self->m_systemSink = sink;
            pa_operation *sinkOp = pa_context_get_sink_info_by_name(
                c, info->default_sink_name,
                [](pa_context *, const pa_sink_info *i, int eol, void *userdata) {
                    auto *self = static_cast<PulseAudioSource *>(userdata);
                    if (!self->m_running || self->m_failed)
                        return;
                    if (eol < 0) {
                        // The default named an output that is already gone: PipeWire
                        // names the removed output for a moment before the new one.
                        // The server's next word on the default brings recording
                        // back; without it, the silence watchdog ends capture.
                        self->m_systemSink.clear();
                        return;
                    }
                    // The one matching entry arrives with eol 0; the call with eol 1 only ends the
                    // list.
                    if (eol > 0 || !i)
                        return;
                    const QString monitor = QString::fromUtf8(i->monitor_source_name);
                    if (monitor.isEmpty()) {
                        self->reportFailure(QStringLiteral("The default output has no monitor to record from"));
                        return;
                    }
                    // The monitor is already being recorded, for instance after a repeated event.
                    if (self->m_system && monitor == self->m_system->device)
                        return;
                    QString reason;
                    // openStream() closes the old system stream before connecting the new one.
                    if (!self->openStream(OutputType::SystemAudio, monitor, false, &reason))
                        self->reportFailure(reason);
                },
                self);
            if (sinkOp)
                pa_operation_unref(sinkOp);
        },
        this);
    if (op)
        pa_operation_unref(op);
}

void PulseAudioSource::reportFailure(const QString &reason)
{
    // Only the first failure reaches the handler. m_failed also silences the watchdog and the
    // follower from then on.
    if (m_failed || !m_running)
        return;
    m_failed = true;
    if (m_onFailure)
        m_onFailure(reason);
}

void PulseAudioSource::armWatchdog()
{
    // An existing timer is moved forward instead of creating a second one.
    if (m_watchdog) {
        pa_context_rttime_restart(m_loop->context(), m_watchdog, pa_rtclock_now() + kWatchdogPeriodUs);
        return;
    }
    m_watchdog = pa_context_rttime_new(m_loop->context(), pa_rtclock_now() + kWatchdogPeriodUs,
                                       &PulseAudioSource::watchdogTick, this);
}

void PulseAudioSource::watchdogTick(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata)
{
    auto *self = static_cast<PulseAudioSource *>(userdata);
    if (!self->m_running || self->m_failed)
        return;
    const pa_usec_t now = pa_rtclock_now();
    // The limit converted from milliseconds to microseconds. Because checks come once per second,
    // a silence is noticed up to a second after it passes the limit.
    const pa_usec_t limit = static_cast<pa_usec_t>(kSilenceTimeoutMs) * PA_USEC_PER_MSEC;
    // System audio is checked first, so when both streams are silent the report names system
    // audio.
    if (now - self->m_lastSystemData > limit) {
        self->reportFailure(QStringLiteral("The system audio stream stopped delivering audio"));
        return;
    }
    if (now - self->m_lastMicrophoneData > limit) {
        self->reportFailure(QStringLiteral("The microphone stream stopped delivering audio"));
        return;
    }
    // Re-armed only while both streams deliver; after a report the timer stays idle until
    // stopLocked() frees it.
    self->armWatchdog();
}

void PulseAudioSource::readCallback(pa_stream *s, size_t, void *userdata)
{
    auto *stream = static_cast<Stream *>(userdata);
    PulseAudioSource *self = stream->owner;
    // Drains every fragment available now, one peek and one drop at a time.
    while (pa_stream_readable_size(s) > 0) {
        const void *data = nullptr;
        size_t bytes = 0;
        // A peek error or an empty buffer ends the drain.
        if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
            break;
        // A hole (no data) is dropped, never padded with silence.
        if (data && self->m_running && self->m_onBuffer) {
            (stream->type == OutputType::SystemAudio ? self->m_lastSystemData : self->m_lastMicrophoneData) =
                pa_rtclock_now();
            // Only data, length, rate and channels are set. The other fields keep SampleBuffer's
            // defaults (float, 32-bit, interleaved), which match the FLOAT32LE stereo stream.
            SampleBuffer buffer;
            buffer.data = data;
            buffer.byteLength = static_cast<int64_t>(bytes);
            buffer.sampleRate = kSampleRate;
            buffer.channels = kChannels;
            self->m_onBuffer(stream->type, buffer);
        }
        // A hole must be dropped as well, or the next peek returns it again.
        pa_stream_drop(s);
    }
}

void PulseAudioSource::stateCallback(pa_stream *s, void *userdata)
{
    auto *stream = static_cast<Stream *>(userdata);
    PulseAudioSource *self = stream->owner;
    // Signals first, so an opener blocked in openStream() wakes and reads the new state.
    self->m_loop->signal();
    const pa_stream_state_t state = pa_stream_get_state(s);
    if (state == PA_STREAM_READY)
        stream->established = true;
    // Before it was established, the opener waiting for it handles a failure.
    if (PA_STREAM_IS_GOOD(state) || !self->m_running || !stream->established)
        return;
    if (stream->type == OutputType::SystemAudio) {
        // The recorded output may have been removed: if the default output moved
        // elsewhere, recording follows it; otherwise this is the end of capture.
        self->m_systemSink.clear();
        self->m_systemDevice.clear();
        // Closing frees this Stream, so nothing after this line may use stream.
        self->closeStream(self->m_system);
        // With the sink name and the stream both cleared, the follower reopens recording on
        // whatever the default output is now.
        self->followDefaultSink();
        return;
    }
    // A microphone stream that ends after being established always ends capture.
    self->reportFailure(QStringLiteral("The microphone stream ended: %1")
                            .arg(QString::fromUtf8(pa_strerror(pa_context_errno(self->m_loop->context())))));
}
