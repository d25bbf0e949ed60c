/*
 * Holds the mini window's bar state and answers its buttons: the selected tab and its look,
 * expansion, typed chat text, and the call's live and pause state read from an optional
 * controller. Tab buttons name tabs by the strings of rawValue(). Controller changes are narrowed
 * before they reach QML as callChanged. Colors come from StatusColors, whose changes re-emit both
 * the tab and call signals. Closing goes out as an app-wide notification rather than a direct
 * call.
 */
#include "ui/mini/miniwindowframe.h"

#include "account/posthogservice.h"
#include "theme/statuscolors.h"
#include "capture/zudicontroller.h"
#include "platform/appnotifications.h"
#include "platform/console.h"

#include <QVariantMap>

namespace {
// The tabs' order, both for tabs() and for the lookup in tabFromRawValue().
constexpr MiniWindowFrame::Tab allTabs[] = {MiniWindowFrame::Tab::Summary, MiniWindowFrame::Tab::Chat,
                                            MiniWindowFrame::Tab::Actions, MiniWindowFrame::Tab::Insights};
} // namespace

MiniWindowFrame::MiniWindowFrame(QObject *parent)
    : MiniWindowFrame(PostHogService::shared(), StatusColors::onDarkSurfaces(), parent)
{
}

MiniWindowFrame::MiniWindowFrame(PostHogService &analytics, StatusColors &colors, QObject *parent)
    : QObject(parent), m_analytics(analytics), m_colors(colors), m_chatPlace(new ChatPlace(this))
{
    // Tab colors and the pause color are read from m_colors, so a palette change must refresh
    // every binding that uses them.
    connect(&m_colors, &StatusColors::changed, this, &MiniWindowFrame::selectedTabChanged);
    connect(&m_colors, &StatusColors::changed, this, &MiniWindowFrame::callChanged);
}

QString MiniWindowFrame::rawValue(Tab tab)
{
    switch (tab) {
    case Tab::Summary: return QStringLiteral("Summary");
    case Tab::Chat: return QStringLiteral("Chat");
    case Tab::Actions: return QStringLiteral("Actions");
    case Tab::Insights: return QStringLiteral("Insights");
    }
    // Reached only for a value outside the enum.
    return QString();
}

std::optional<MiniWindowFrame::Tab> MiniWindowFrame::tabFromRawValue(const QString &raw)
{
    for (Tab tab : allTabs) {
        if (rawValue(tab) == raw)
            return tab;
    }
    // An unknown name gives nothing, which selectTab() ignores.
    return std::nullopt;
}

QString MiniWindowFrame::symbol(Tab tab)
{
    switch (tab) {
    case Tab::Summary: return QStringLiteral("doc.text");
    case Tab::Chat: return QStringLiteral("bubble.left");
    case Tab::Actions: return QStringLiteral("checklist");
    case Tab::Insights: return QStringLiteral("chart.bar");
    }
    return QString();
}

QColor MiniWindowFrame::color(Tab tab) const
{
    switch (tab) {
    case Tab::Summary: return m_colors.tone(StatusColors::Tone::Blue);
    case Tab::Chat: return m_colors.tone(StatusColors::Tone::Green);
    case Tab::Actions: return m_colors.tone(StatusColors::Tone::Orange);
    case Tab::Insights: return m_colors.tone(StatusColors::Tone::Pink);
    }
    return QColor();
}

void MiniWindowFrame::setZudiController(ZudiController *controller)
{
    if (m_zudiController == controller)
        return;
    if (m_zudiController)
        disconnect(m_zudiController, nullptr, this, nullptr);
    m_zudiController = controller;
    if (controller) {
        connect(controller, &ZudiController::isLiveChanged, this, &MiniWindowFrame::callChanged);
        // The call record changes with every level of the meter, which the
        // bar does not show: of the record it shows only the pause.
        connect(controller, &ZudiController::zudiModelChanged, this, [this] {
            // While recording, many meter updates with the pause unchanged emit nothing; the one
            // update that flips the pause emits once.
            if (isAudioPaused() == m_shownPaused)
                return;
            m_shownPaused = isAudioPaused();
            Q_EMIT callChanged();
        });
    }
    // Taken from the new controller (false without one) so that the lambda compares against it
    // rather than the old one.
    m_shownPaused = isAudioPaused();
    Q_EMIT zudiControllerChanged();
    // Emitted even when the controller is set to null, so the bar falls back to Offline.
    Q_EMIT callChanged();
}

QVariantList MiniWindowFrame::tabs() const
{
    // Built anew on each read; isSelected follows m_selectedTab, which is why its notify signal is
    // selectedTabChanged.
    QVariantList rows;
    for (Tab tab : allTabs) {
        rows.append(QVariantMap{
            {QStringLiteral("name"), rawValue(tab)},
            {QStringLiteral("symbol"), symbol(tab)},
            {QStringLiteral("color"), color(tab)},
            {QStringLiteral("isSelected"), tab == m_selectedTab},
        });
    }
    return rows;
}

void MiniWindowFrame::setChatInput(const QString &text)
{
    // Writing back the same text emits nothing.
    if (m_chatInput == text)
        return;
    m_chatInput = text;
    Q_EMIT chatInputChanged();
}

bool MiniWindowFrame::isLive() const
{
    // The QPointer becomes null when the controller is destroyed, so both reads then report not
    // live and not paused.
    return m_zudiController && m_zudiController->isLive();
}

bool MiniWindowFrame::isAudioPaused() const
{
    return m_zudiController && m_zudiController->zudiModel().isAudioPaused;
}

QString MiniWindowFrame::statusText() const
{
    return isLive() ? QStringLiteral("Recording...") : QStringLiteral("Offline");
}

QString MiniWindowFrame::pauseSymbol() const
{
    return isAudioPaused() ? QStringLiteral("play.fill") : QStringLiteral("pause.fill");
}

QColor MiniWindowFrame::pauseColor() const
{
    // Green for resume while paused, orange for pause otherwise.
    return m_colors.tone(isAudioPaused() ? StatusColors::Tone::Green : StatusColors::Tone::Orange);
}

QString MiniWindowFrame::expandSymbol() const
{
    return m_isExpanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
}

void MiniWindowFrame::selectTab(const QString &name)
{
    const std::optional<Tab> tab = tabFromRawValue(name);
    if (!tab)
        return;
    if (m_selectedTab != *tab) {
        m_selectedTab = *tab;
        Q_EMIT selectedTabChanged();
    }
    if (!m_isExpanded) {
        m_isExpanded = true;
        Q_EMIT isExpandedChanged();
    }
    // Sent with the name as passed, which tabFromRawValue() has matched to a tab name.
    m_analytics.capture(QStringLiteral("Mini Window Tab Selected"), {{QStringLiteral("tab"), name}});
}

void MiniWindowFrame::toggleExpanded()
{
    Console::print(QStringLiteral("🔄 [UtilityWindow] Expand button tapped - isExpanded: ")
                   + (m_isExpanded ? QStringLiteral("true") : QStringLiteral("false")));
    m_isExpanded = !m_isExpanded;
    Q_EMIT isExpandedChanged();
}

void MiniWindowFrame::closeWindow()
{
    Console::print(QStringLiteral("❌ [UtilityWindow] Close button tapped"));
    // The manager connects this signal to hideUtilityWindow().
    Q_EMIT AppNotifications::instance().closeUtilityWindow();
}

void MiniWindowFrame::togglePause()
{
    // Without a controller these buttons do nothing.
    if (m_zudiController)
        m_zudiController->togglePause();
}

void MiniWindowFrame::toggleZudi()
{
    if (m_zudiController)
        m_zudiController->toggleZudi();
}
