#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QJSEngine;
class QQmlEngine;
class SystemAppearance;

// The user's theme, kept under "selectedTheme" in the settings and applied to
// the whole window. Light and Sepia use the light appearance, Dark the dark
// one; System follows the desktop's preference.
class ThemeManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(AppTheme currentTheme READ currentTheme WRITE setCurrentTheme NOTIFY currentThemeChanged)
    Q_PROPERTY(QStringList allThemes READ allThemes CONSTANT)
    Q_PROPERTY(Appearance appearance READ appearance NOTIFY appearanceChanged)
    Q_PROPERTY(Palette palette READ palette NOTIFY appearanceChanged)
    Q_PROPERTY(bool isDark READ isDark NOTIFY appearanceChanged)

public:
    // In the order the picker lists them; the raw values are stored.
    enum class AppTheme { Light, Dark, Sepia, System };
    Q_ENUM(AppTheme)
    // The application appearance a theme sets; System sets none, so the
    // desktop's applies.
    enum class Appearance { LightAppearance, DarkAppearance, SystemAppearance };
    Q_ENUM(Appearance)
    // The colour set the views draw with, once the appearance is applied: the
    // one place where System becomes the desktop's light or dark. Every
    // palette of every view is chosen by it (and follows its change), never
    // by currentTheme, so that no view can draw System in colours of its own.
    enum class Palette { LightPalette, DarkPalette, SepiaPalette };
    Q_ENUM(Palette)

    static constexpr auto settingsKey = "selectedTheme";

    // Takes ownership of the desktop preference source; none reads the
    // desktop's (SystemAppearance::forDesktop()). (No default constructor: QML
    // would use it in place of create().)
    explicit ThemeManager(SystemAppearance *system, QObject *parent = nullptr);
    ~ThemeManager() override;

    static ThemeManager &shared();
    static ThemeManager *create(QQmlEngine *, QJSEngine *);

    AppTheme currentTheme() const { return m_currentTheme; }
    // Every write stores the theme and applies it, also a write of the same theme.
    void setCurrentTheme(AppTheme theme);

    Appearance appearance() const { return m_appearance; }
    Palette palette() const { return m_palette; }
    bool isDark() const { return m_palette == Palette::DarkPalette; }

    // Applies the current theme on the next turn of the event loop.
    void applyTheme();

    // Follows another desktop preference source from now on (taking ownership
    // of it, dropping the previous one): a session whose desktop is given, and
    // tests.
    void setSystemAppearance(SystemAppearance *system);

    static QString rawValue(AppTheme theme);
    static std::optional<AppTheme> fromRawValue(const QString &raw);
    static QStringList allThemes();
    Q_INVOKABLE static QString themeName(ThemeManager::AppTheme theme) { return rawValue(theme); }

Q_SIGNALS:
    void currentThemeChanged();
    void appearanceChanged();

private:
    void applyNow();

    SystemAppearance *m_system;
    AppTheme m_currentTheme = AppTheme::System;
    Appearance m_appearance = Appearance::SystemAppearance;
    Palette m_palette = Palette::LightPalette;
};
