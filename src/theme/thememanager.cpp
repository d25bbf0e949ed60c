/*
 * Keeps the user's chosen theme in QSettings and turns it into an application appearance and a
 * colour palette. Picking a theme, swapping the preference source or a desktop change all call
 * applyTheme(). applyTheme() queues applyNow() on the event loop. applyNow() maps the current
 * theme to an appearance and palette, asking SystemAppearance for System, and emits
 * appearanceChanged only when one of them differs. The preference source is owned as a child and
 * can be replaced at any time.
 */
#include "theme/thememanager.h"

#include "platform/processwide.h"
#include "platform/systemappearance.h"

#include <QSettings>

namespace {
// The picker's order.
constexpr ThemeManager::AppTheme everyTheme[] = {ThemeManager::AppTheme::Light, ThemeManager::AppTheme::Dark,
                                                 ThemeManager::AppTheme::Sepia, ThemeManager::AppTheme::System};
} // namespace

ThemeManager::ThemeManager(SystemAppearance *system, QObject *parent)
    : QObject(parent), m_system(system ? system : SystemAppearance::forDesktop())
{
    // Parenting makes the manager own the source; setSystemAppearance() deletes it explicitly when
    // replacing it.
    m_system->setParent(this);
    connect(m_system, &SystemAppearance::changed, this, &ThemeManager::applyTheme);

    // An unknown stored text starts in System and stays stored as it is until
    // the user picks a theme.
    const QString stored = QSettings().value(QLatin1String(settingsKey), QStringLiteral("System")).toString();
    // Text that matches no theme name maps to System, so a stored "Solarized" starts in System.
    m_currentTheme = fromRawValue(stored).value_or(AppTheme::System);
    // Queued, so the first appearanceChanged arrives only once the event loop runs, not during
    // construction; until then palette() reports the light default.
    applyTheme();
}

ThemeManager::~ThemeManager() = default;

ThemeManager &ThemeManager::shared()
{
    // Created on first use and never freed, so the settings read and desktop connection happen
    // once per process.
    static ThemeManager *instance = new ThemeManager(nullptr);
    return *instance;
}

ThemeManager *ThemeManager::create(QQmlEngine *, QJSEngine *)
{
    return sharedForQml(shared());
}

void ThemeManager::setCurrentTheme(AppTheme theme)
{
    // Compared before assigning: the theme is stored and applied even when unchanged, but
    // currentThemeChanged fires only on a real change.
    const bool changed = theme != m_currentTheme;
    m_currentTheme = theme;
    QSettings().setValue(QLatin1String(settingsKey), rawValue(theme));
    applyTheme();
    if (changed)
        Q_EMIT currentThemeChanged();
}

void ThemeManager::setSystemAppearance(SystemAppearance *system)
{
    // A null or identical pointer is ignored, so the current source is never deleted while still
    // in use.
    if (!system || system == m_system)
        return;
    // Deleting the old source also removes its connection to applyTheme.
    delete m_system;
    m_system = system;
    m_system->setParent(this);
    connect(m_system, &SystemAppearance::changed, this, &ThemeManager::applyTheme);
    applyTheme();
}

void ThemeManager::applyTheme()
{
    // The step reads the theme when it runs, so quick changes end with the last one.
    QMetaObject::invokeMethod(this, &ThemeManager::applyNow, Qt::QueuedConnection);
}

void ThemeManager::applyNow()
{
    Appearance appearance = Appearance::SystemAppearance;
    Palette palette = Palette::LightPalette;
    switch (m_currentTheme) {
    case AppTheme::Light:
        appearance = Appearance::LightAppearance;
        palette = Palette::LightPalette;
        break;
    case AppTheme::Dark:
        appearance = Appearance::DarkAppearance;
        palette = Palette::DarkPalette;
        break;
    case AppTheme::Sepia:
        appearance = Appearance::LightAppearance;
        palette = Palette::SepiaPalette;
        break;
    case AppTheme::System:
        appearance = Appearance::SystemAppearance;
        palette = m_system->prefersDark() ? Palette::DarkPalette : Palette::LightPalette;
        break;
    }
    // An unchanged pair emits nothing: repeated desktop notifications with the same preference are
    // silent, while Light to Sepia changes only the palette and still emits.
    if (appearance == m_appearance && palette == m_palette)
        return;
    m_appearance = appearance;
    m_palette = palette;
    Q_EMIT appearanceChanged();
}

QString ThemeManager::rawValue(AppTheme theme)
{
    switch (theme) {
    case AppTheme::Light:
        return QStringLiteral("Light");
    case AppTheme::Dark:
        return QStringLiteral("Dark");
    case AppTheme::Sepia:
        return QStringLiteral("Sepia");
    case AppTheme::System:
        break;
    }
    // System and any out-of-range value are both stored as "System".
    return QStringLiteral("System");
}

std::optional<ThemeManager::AppTheme> ThemeManager::fromRawValue(const QString &raw)
{
    // An exact, case-sensitive match in picker order: "dark" matches nothing and yields nullopt.
    for (AppTheme theme : everyTheme) {
        if (rawValue(theme) == raw)
            return theme;
    }
    return std::nullopt;
}

QStringList ThemeManager::allThemes()
{
    QStringList names;
    for (AppTheme theme : everyTheme)
        names.append(rawValue(theme));
    return names;
}
