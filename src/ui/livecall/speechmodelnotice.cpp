/*
 * Turns the controller's speech-model state, download progress, error and live flag into the
 * notice the call card shows. describe is a static mapping with no controller, and text() feeds it
 * the controller's current values each time any display property is read, so every getter reads
 * one field of a freshly built result. setController routes speechModelChanged and isLiveChanged
 * to changed, the NOTIFY of every display property, so QML re-reads them whenever an input moves.
 */
#include "ui/livecall/speechmodelnotice.h"

#include <algorithm>
#include <cmath>

namespace {
// NaN reads as 0 and the value is clamped before flooring, so 0.427 gives "42%" and 1.5 gives
// "100%".
QString percent(double progress)
{
    const double clamped = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    return QString::number(int(std::floor(clamped * 100.0))) + QLatin1Char('%');
}
} // namespace

SpeechModelNotice::Text SpeechModelNotice::describe(ZudiController::SpeechModelState state, double progress,
                                                    const QString &error, bool isLive)
{
    using State = ZudiController::SpeechModelState;
    Text text;
    switch (state) {
    case State::Checking:
    case State::Ready:
        // The default Text: not shown, and progress -1, so no bar.
        return text;
    case State::Downloading:
        text.shown = true;
        text.progress = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
        text.message = isLive ? QStringLiteral("Downloading the speech model (%1): this call is not transcribed "
                                               "until it is ready.")
                                    .arg(percent(progress))
                              : QStringLiteral("Downloading the speech model (%1). Calls are transcribed once it "
                                               "is ready.")
                                    .arg(percent(progress));
        return text;
    case State::Loading:
        // Progress stays -1 here, so loading shows no bar.
        text.shown = true;
        text.message = isLive ? QStringLiteral("Loading the speech model: this call is transcribed once it is ready.")
                              : QStringLiteral("Loading the speech model...");
        return text;
    case State::Unavailable:
        text.shown = true;
        text.isProblem = true;
        text.showsRetry = true;
        {
            // Trailing full stops are stripped and exactly one put back, so "Disk full.." and
            // "Disk full" both end as " Disk full."; an empty or blank error adds no detail.
            QString why = error.trimmed();
            while (why.endsWith(QLatin1Char('.')))
                why.chop(1);
            const QString detail = why.isEmpty() ? QString() : QStringLiteral(" ") + why + QLatin1Char('.');
            text.message = isLive ? QStringLiteral("This call is not transcribed: the speech model is unavailable.")
                                        + detail
                                  : QStringLiteral("Speech model unavailable.") + detail
                                        + QStringLiteral(" Calls are not transcribed until it is ready.");
        }
        return text;
    }
    // Reached only by a state value outside the cases above; it gives the hidden default.
    return text;
}

SpeechModelNotice::SpeechModelNotice(QObject *parent) : QObject(parent) {}

void SpeechModelNotice::setController(ZudiController *controller)
{
    // Setting the same controller again emits nothing.
    if (m_controller == controller)
        return;
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (controller) {
        connect(controller, &ZudiController::speechModelChanged, this, &SpeechModelNotice::changed);
        connect(controller, &ZudiController::isLiveChanged, this, &SpeechModelNotice::changed);
    }
    Q_EMIT controllerChanged();
    // The inputs came from a different controller, so all properties are re-read.
    Q_EMIT changed();
}

SpeechModelNotice::Text SpeechModelNotice::text() const
{
    // With no controller the notice is hidden.
    if (!m_controller)
        return {};
    return describe(m_controller->speechModelState(), m_controller->speechModelProgress(),
                    m_controller->speechModelError(), m_controller->isLive());
}

void SpeechModelNotice::retry()
{
    if (m_controller)
        m_controller->retrySpeechModel();
}
