/*
 * Holds the call controller and follows it to the session's analysis model, re-pointing its signal
 * connections whenever either object changes or goes away. Every source the tabs read from,
 * whether the theme, the status colours, the controller's live state or the model's four change
 * signals, is funnelled into the single changed() signal.
 */
#include "ui/livecall/liveanalysistab.h"

#include "theme/statuscolors.h"
#include "theme/theme.h"
#include "capture/zudicontroller.h"
#include "session/socketcontroller.h"
#include "session/summarymodel.h"

LiveAnalysisTab::LiveAnalysisTab(Theme &theme, StatusColors &colors, QObject *parent)
    : QObject(parent), m_theme(theme), m_colors(colors)
{
    connect(&m_theme, &Theme::changed, this, &LiveAnalysisTab::changed);
    connect(&m_colors, &StatusColors::changed, this, &LiveAnalysisTab::changed);
}

LiveAnalysisTab::~LiveAnalysisTab() = default;

void LiveAnalysisTab::setController(ZudiController *controller)
{
    if (m_controller == controller)
        return;
    // Removes every connection from the old controller to this tab, both isLiveChanged and
    // destroyed, so a replaced controller no longer triggers refreshes.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (controller) {
        connect(controller, &ZudiController::isLiveChanged, this, &LiveAnalysisTab::changed);
        // Queued, so that relink runs after the controller is gone, when the QPointer already
        // reads null and summaryModel() returns null.
        connect(controller, &QObject::destroyed, this, &LiveAnalysisTab::relink, Qt::QueuedConnection);
    }
    // Runs even when the new controller is null, so the links to the old session's model are
    // dropped.
    relink();
    Q_EMIT controllerChanged();
}

bool LiveAnalysisTab::isLive() const
{
    return m_controller && m_controller->isLive();
}

SummaryModel *LiveAnalysisTab::summaryModel() const
{
    if (!m_controller)
        return nullptr;
    SocketController *socket = m_controller->socketController();
    return socket ? socket->summaryModel() : nullptr;
}

void LiveAnalysisTab::relink()
{
    SummaryModel *model = summaryModel();
    // Connections are redone only when the model actually differs; otherwise relink just signals a
    // refresh.
    if (m_linkedModel != model) {
        if (m_linkedModel)
            disconnect(m_linkedModel, nullptr, this, nullptr);
        m_linkedModel = model;
        if (model) {
            connect(model, &SummaryModel::currentSummaryChanged, this, &LiveAnalysisTab::changed);
            connect(model, &SummaryModel::summaryPointsChanged, this, &LiveAnalysisTab::changed);
            connect(model, &SummaryModel::recentTranscriptionsChanged, this, &LiveAnalysisTab::changed);
            connect(model, &SummaryModel::isProcessingChanged, this, &LiveAnalysisTab::changed);
            // The socket controller holds the model weakly: it may go first.
            connect(model, &QObject::destroyed, this, &LiveAnalysisTab::relink, Qt::QueuedConnection);
        }
    }
    // Emitted unconditionally, since the live state may differ even when the model does not.
    Q_EMIT changed();
}
