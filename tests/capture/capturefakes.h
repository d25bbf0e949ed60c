#pragma once

// Small doubles of the platform pieces the call controller works with.

#include "capture/speechcontext.h"
#include "capture/speechmodelprovider.h"
#include "platform/audiodevicelist.h"
#include "platform/audiosource.h"
#include "platform/capturepermissions.h"
#include "platform/clock.h"
#include "platform/console.h"

#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <atomic>

class FakeClock final : public Clock
{
public:
    QDateTime now() const override
    {
        QMutexLocker lock(&m_lock);
        return m_now;
    }
    void advance(qint64 ms)
    {
        QMutexLocker lock(&m_lock);
        m_now = m_now.addMSecs(ms);
    }

private:
    mutable QMutex m_lock;
    QDateTime m_now = QDateTime(QDate(2025, 1, 6), QTime(9, 0), Qt::UTC);
};

class FakePermissions final : public CapturePermissions
{
public:
    std::atomic<bool> systemAudio{true};
    std::atomic<int> microphone{Authorized};
    std::atomic<int> privacyOpened{0};
    std::atomic<bool> serverUp{true};
    QString refusal = QStringLiteral("The sound server is not reachable");
    QString settings = QStringLiteral("Volume Control");

    bool probeSystemAudio(QString *error) override
    {
        if (!systemAudio && error)
            *error = refusal;
        return systemAudio;
    }
    bool soundServerReachable() override { return serverUp; }
    QString settingsName() const override { return settings; }
    int microphoneStatus() override { return microphone; }
    bool requestMicrophoneAccess() override { return microphone == Authorized; }
    void openPrivacySettings() override { ++privacyOpened; }
};

// Records every start and stop; a test feeds blocks through the handler it got.
class FakeAudioSource final : public AudioSource
{
public:
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<bool> running{false};
    std::atomic<bool> failStart{false};
    QString lastMicrophone;
    // When set, start() waits on it (a slow sound server).
    QSemaphore *startGate = nullptr;
    QSemaphore startEntered; // one release per start that has begun

    bool start(const QString &microphoneId, BufferHandler onBuffer, FailureHandler onFailure, QString *error) override
    {
        startEntered.release();
        if (startGate)
            startGate->acquire();
        QMutexLocker lock(&m_lock);
        ++starts;
        lastMicrophone = microphoneId;
        if (failStart) {
            if (error)
                *error = QStringLiteral("The sound server is not reachable");
            return false;
        }
        m_onBuffer = std::move(onBuffer);
        m_onFailure = std::move(onFailure);
        running = true;
        return true;
    }
    void stop() override
    {
        QMutexLocker lock(&m_lock);
        ++stops;
        running = false;
        m_onBuffer = nullptr;
        m_onFailure = nullptr;
    }
    void deliver(OutputType type, const SampleBuffer &buffer)
    {
        QMutexLocker lock(&m_lock);
        if (m_onBuffer)
            m_onBuffer(type, buffer);
    }
    void fail(const QString &reason)
    {
        QMutexLocker lock(&m_lock);
        if (m_onFailure)
            m_onFailure(reason);
    }

private:
    QMutex m_lock;
    BufferHandler m_onBuffer;
    FailureHandler m_onFailure;
};

// A speech context that keeps every chunk it is given and answers with a
// scripted text (or, with `numbered`, "chunk nN" for the Nth run).
class RecordingSpeechContext final : public SpeechContext
{
public:
    QString answer = QStringLiteral("hello from the call");
    bool numbered = false;
    // When set, a run waits on it; like the engine between its steps, it
    // looks at the stop flag while it waits, and a raised flag ends the run
    // without a text.
    QSemaphore *runGate = nullptr;
    bool ignoresStop = false; // a run that was past its last look at the flag
    QSemaphore entered; // one release per run that has begun
    QSemaphore stopped; // one release per run that ended on the stop flag

    QList<std::vector<float>> received() const
    {
        QMutexLocker lock(&m_lock);
        return m_received;
    }

protected:
    bool fullTranscribe(const std::vector<float> &samples, const StopFlag *stop) override
    {
        entered.release();
        if (runGate) {
            while (!runGate->tryAcquire(1, 5)) {
                if (stop && *stop && !ignoresStop) {
                    stopped.release();
                    return false;
                }
            }
        }
        QMutexLocker lock(&m_lock);
        m_received.append(samples);
        m_text = numbered ? QStringLiteral("chunk n%1").arg(m_received.size()) : answer;
        return true;
    }
    QString transcribedText() override
    {
        QMutexLocker lock(&m_lock);
        return m_text;
    }

private:
    mutable QMutex m_lock;
    QList<std::vector<float>> m_received;
    QString m_text;
};

class FakeModels final : public SpeechModelProvider
{
public:
    QString path = QStringLiteral("/models/ggml-small.en.bin");
    QStringList requested;
    std::function<void()> pendingDone;
    bool holdDownload = false;

    // The downloader's published state, as every model under way makes it.
    QString status = QStringLiteral("Checking for small.en model...");
    double overallProgress = 0.0;
    QString detail;
    QString downloadStatus() const override { return status; }
    double downloadProgress() const override { return overallProgress; }
    QString downloadDetail() const override { return detail; }
    QString error;
    QString lastError() const override { return error; }
    void downloadModelIfNeeded(const QString &name, std::function<void()> done) override
    {
        requested.append(name);
        if (holdDownload)
            pendingDone = std::move(done);
        else
            done();
    }
    QString getModelPath(const QString &name) const override
    {
        return name == QStringLiteral("small.en") ? path : QString();
    }

    // A download under way: its progress, and the handler told of each step.
    double progress = -1.0;
    std::function<void()> progressHandler;
    QStringList requestedAgain;
    double progressOf(const QString &) const override { return progress; }
    void setProgressHandler(std::function<void()> handler) override { progressHandler = std::move(handler); }
    void downloadModelAgain(const QString &name, std::function<void()> done) override
    {
        requestedAgain.append(name);
        if (holdDownload)
            pendingDone = std::move(done);
        else
            done();
    }
    void reportProgress(double value)
    {
        progress = value;
        if (progressHandler)
            progressHandler();
    }
};

class FakeDeviceList final : public AudioDeviceList
{
public:
    std::optional<std::vector<Device>> devices = std::vector<Device>{};
    std::function<void()> handler;

    std::optional<std::vector<Device>> inputDevices() override
    {
        QMutexLocker lock(&m_lock);
        return devices;
    }
    void setChangeHandler(std::function<void()> h) override
    {
        QMutexLocker lock(&m_lock);
        handler = std::move(h);
    }
    void setDevices(std::optional<std::vector<Device>> list)
    {
        QMutexLocker lock(&m_lock);
        devices = std::move(list);
    }

private:
    QMutex m_lock;
};

// Collects console lines for the life of the object.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        Console::setSink([this](const QString &line) {
            QMutexLocker lock(&m_lock);
            m_lines.append(line);
        });
    }
    ~ConsoleCapture() { Console::setSink(nullptr); }
    QStringList lines() const
    {
        QMutexLocker lock(&m_lock);
        return m_lines;
    }
    bool contains(const QString &line) const { return lines().contains(line); }
    void clear()
    {
        QMutexLocker lock(&m_lock);
        m_lines.clear();
    }

private:
    mutable QMutex m_lock;
    QStringList m_lines;
};
