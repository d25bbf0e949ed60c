#pragma once

#include <QString>
#include <functional>

// Where speech model files come from: the status of the model service, making
// sure a model is on disk, and the path of a model file.
class SpeechModelProvider
{
public:
    virtual ~SpeechModelProvider() = default;

    virtual QString downloadStatus() const = 0;
    virtual double downloadProgress() const = 0;
    // The bytes of the downloads under way and the time left; empty when none runs.
    virtual QString downloadDetail() const { return QString(); }
    // Why the last attempt to fetch a model failed; empty when it did not.
    virtual QString lastError() const = 0;
    // Called on the main thread; done runs on the main thread once the model is
    // on disk or could not be fetched.
    virtual void downloadModelIfNeeded(const QString &name, std::function<void()> done) = 0;
    // Any thread. Empty when the model file is absent.
    virtual QString getModelPath(const QString &name) const = 0;

    // The progress of a running download of the model, 0 to 1; negative when
    // none runs. Main thread.
    virtual double progressOf(const QString &name) const
    {
        (void)name;
        return -1.0;
    }
    // Runs on the main thread whenever a model download starts, moves on or ends.
    virtual void setProgressHandler(std::function<void()> handler) { (void)handler; }
    // Fetches the model even though a file is on disk: that file did not load.
    virtual void downloadModelAgain(const QString &name, std::function<void()> done)
    {
        downloadModelIfNeeded(name, std::move(done));
    }
};
