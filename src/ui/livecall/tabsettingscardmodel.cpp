/*
 * Builds the insights card's tab bar from the six tabs in a fixed order, keeps which tab is
 * selected, and derives the live badge from the controller set on it. Each tab's title, icon and
 * tone come from static switches, so adding a tab needs a case in each switch and an entry in
 * allTabs. Theme and colour changes re-emit tabsChanged and badgeChanged so the bar recolours, and
 * the controller's live and record signals re-emit badgeChanged. Every tab press is sent to
 * analytics, including a press on the tab that is already selected.
 */
#include "ui/livecall/tabsettingscardmodel.h"

#include "account/posthogservice.h"
#include "theme/theme.h"
#include "capture/zudicontroller.h"
#include "ui/livecall/livecallformat.h"

#include <QVariantMap>

// The parameterless constructor takes the shared analytics service and the theme and colour
// objects returned by their create functions, so QML can instantiate the card with no arguments.
TabSettingsCardModel::TabSettingsCardModel(QObject *parent)
    : TabSettingsCardModel(PostHogService::shared(), *Theme::create(nullptr, nullptr),
                           *StatusColors::create(nullptr, nullptr), parent)
{
}

TabSettingsCardModel::TabSettingsCardModel(PostHogService &analytics, Theme &theme, StatusColors &colors,
                                           QObject *parent)
    : QObject(parent), m_analytics(analytics), m_theme(theme), m_colors(colors)
{
    // The theme only feeds the unselected title colour, so it refreshes the bar alone. Colours
    // feed both the bar and the badge, so they refresh both.
    connect(&m_theme, &Theme::changed, this, &TabSettingsCardModel::tabsChanged);
    connect(&m_colors, &StatusColors::changed, this, &TabSettingsCardModel::tabsChanged);
    connect(&m_colors, &StatusColors::changed, this, &TabSettingsCardModel::badgeChanged);
}

const QList<TabSettingsCardModel::MainTab> &TabSettingsCardModel::allTabs()
{
    // This is the bar order. tabs() and fromRawValue both iterate this list, so its order is the
    // order QML shows.
    static const QList<MainTab> tabs{MainTab::Summary, MainTab::Transcript, MainTab::Actions,
                                     MainTab::Comments, MainTab::Topics, MainTab::Insights};
    return tabs;
}

QString TabSettingsCardModel::rawValue(MainTab tab)
{
    switch (tab) {
    case MainTab::Summary: return QStringLiteral("Summary");
    case MainTab::Transcript: return QStringLiteral("Transcript");
    case MainTab::Actions: return QStringLiteral("Actions");
    case MainTab::Comments: return QStringLiteral("Comments");
    case MainTab::Topics: return QStringLiteral("Topics");
    case MainTab::Insights: return QStringLiteral("Insights");
    }
    // This is reached only for a value outside the six enumerators, for example one cast from an
    // int.
    return QString();
}

// This is a linear scan over the six titles, comparing whole strings. For example, "Actions"
// matches the third entry, and any other text returns nullopt.
std::optional<TabSettingsCardModel::MainTab> TabSettingsCardModel::fromRawValue(const QString &raw)
{
    for (MainTab tab : allTabs()) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

QString TabSettingsCardModel::icon(MainTab tab)
{
    switch (tab) {
    case MainTab::Summary: return QStringLiteral("doc.text");
    case MainTab::Transcript: return QStringLiteral("text.quote");
    case MainTab::Actions: return QStringLiteral("checklist");
    case MainTab::Comments: return QStringLiteral("bubble.left");
    case MainTab::Topics: return QStringLiteral("tag");
    case MainTab::Insights: return QStringLiteral("chart.bar");
    }
    return QString();
}

StatusColors::Tone TabSettingsCardModel::tone(MainTab tab)
{
    switch (tab) {
    case MainTab::Summary: return StatusColors::Tone::Blue;
    case MainTab::Transcript: return StatusColors::Tone::Green;
    case MainTab::Actions: return StatusColors::Tone::Orange;
    case MainTab::Comments: return StatusColors::Tone::Purple;
    case MainTab::Topics: return StatusColors::Tone::Indigo;
    case MainTab::Insights: return StatusColors::Tone::Pink;
    }
    // Gray is returned only for a value outside the six enumerators, matching the fallbacks of
    // rawValue and icon.
    return StatusColors::Tone::Gray;
}

// Every connection from the old controller to this card is dropped before the new one is
// connected, so a replaced controller can no longer flip the badge. Both signals fire even when
// the new controller is null, and the badge then falls back to Ready.
void TabSettingsCardModel::setController(ZudiController *controller)
{
    if (m_controller == controller)
        return;
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (controller) {
        connect(controller, &ZudiController::isLiveChanged, this, &TabSettingsCardModel::badgeChanged);
        // Pausing flips the badge too.
        connect(controller, &ZudiController::zudiModelChanged, this, &TabSettingsCardModel::badgeChanged);
    }
    Q_EMIT controllerChanged();
    Q_EMIT badgeChanged();
}

QVariantList TabSettingsCardModel::tabs() const
{
    QVariantList list;
    // This is read once per call, because every unselected tab shares the same title colour.
    const QColor unselectedTitle = m_theme.glass().secondaryText;
    for (MainTab tab : allTabs()) {
        const bool selected = tab == m_selectedTab;
        const QColor own = m_colors.tone(tone(tab));
        // The selected tab gets a white icon and title over a fill derived from its own tone,
        // outlined in that tone. An unselected tab is transparent, with only its icon in its tone.
        list.append(QVariantMap{
            {QStringLiteral("tab"), QVariant::fromValue(tab)},
            {QStringLiteral("title"), rawValue(tab)},
            {QStringLiteral("icon"), icon(tab)},
            {QStringLiteral("isSelected"), selected},
            {QStringLiteral("iconColor"), selected ? QColor(Qt::white) : own},
            {QStringLiteral("titleColor"), selected ? QColor(Qt::white) : unselectedTitle},
            {QStringLiteral("fill"), selected ? DesignTokens::fillUnderWhite(own) : QColor(Qt::transparent)},
            {QStringLiteral("outline"), selected ? own : QColor(Qt::transparent)},
        });
    }
    return list;
}

QString TabSettingsCardModel::badgeText() const
{
    // Without a controller, or when no call is live, the badge reads Ready in gray. Otherwise the
    // paused flag of the controller's record picks both the text and the tone through
    // LiveCallFormat.
    if (!m_controller || !m_controller->isLive())
        return QStringLiteral("Ready");
    return LiveCallFormat::liveStateText(m_controller->zudiModel().isAudioPaused);
}

QColor TabSettingsCardModel::badgeColor() const
{
    if (!m_controller || !m_controller->isLive())
        return m_colors.tone(StatusColors::Tone::Gray);
    return m_colors.tone(LiveCallFormat::liveStateTone(m_controller->zudiModel().isAudioPaused));
}

void TabSettingsCardModel::selectTab(MainTab tab)
{
    // Re-selecting the current tab emits no change signals, but it still reaches the capture
    // below, so every press is counted.
    if (tab != m_selectedTab) {
        m_selectedTab = tab;
        Q_EMIT selectedTabChanged();
        Q_EMIT tabsChanged();
    }
    m_analytics.capture(QStringLiteral("Insight Tab Selected"), {{QStringLiteral("tab_name"), rawValue(tab)}});
}
