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
    // Why the last attempt to fetch a model failed; empty when it did not.
    virtual QString lastError() const = 0;
    // Called on the main thread; done runs on the main thread once the model is
    // on disk or could not be fetched.
    virtual void downloadModelIfNeeded(const QString &name, std::function<void()> done) = 0;
    // Any thread. Empty when the model file is absent.
    virtual QString getModelPath(const QString &name) const = 0;
};
