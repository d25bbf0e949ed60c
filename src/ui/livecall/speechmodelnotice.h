#pragma once

#include "capture/zudicontroller.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the call card says about the speech model: nothing while it is ready;
// its download with the progress, its loading, or why it is unavailable with a
// retry. During a call it says that the call is not transcribed until the
// model is ready, so a call without one does not look healthy.
class SpeechModelNotice : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ZudiController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // A problem (orange) rather than work under way (blue).
    Q_PROPERTY(bool isProblem READ isProblem NOTIFY changed)
    // 0 to 1 for the download's bar; negative: no bar.
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool showsRetry READ showsRetry NOTIFY changed)

public:
    struct Text {
        bool shown = false;
        QString message;
        bool isProblem = false;
        double progress = -1.0;
        bool showsRetry = false;

        bool operator==(const Text &) const = default;
    };

    static Text describe(ZudiController::SpeechModelState state, double progress, const QString &error,
                         bool isLive);

    explicit SpeechModelNotice(QObject *parent = nullptr);

    ZudiController *controller() const { return m_controller; }
    void setController(ZudiController *controller);

    bool shown() const { return text().shown; }
    QString message() const { return text().message; }
    bool isProblem() const { return text().isProblem; }
    double progress() const { return text().progress; }
    bool showsRetry() const { return text().showsRetry; }

    Q_INVOKABLE void retry();

Q_SIGNALS:
    void controllerChanged();
    void changed();

private:
    Text text() const;

    QPointer<ZudiController> m_controller;
};
