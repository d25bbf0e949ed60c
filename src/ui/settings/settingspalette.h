#pragma once

#include "theme/thememanager.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The colours of the settings screen for one palette (System draws in the
// desktop's Light or Dark one, like the glass card under them).
struct SettingsColors
{
    QColor primaryText;
    QColor secondaryText;
    QColor accent;
    QColor controlFill;
    QColor controlStroke;
    // The symbols of the profile's detail rows; used nowhere else.
    QColor detailIcon;

    static SettingsColors forPalette(ThemeManager::Palette palette);
    // The design's values, before text is made readable on the palette.
    static SettingsColors designed(ThemeManager::Palette palette);
};

// The settings palette of the current theme, for the settings sections. Every
// colour changes as soon as the theme does.
class SettingsPalette : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor primaryText READ primaryText NOTIFY changed)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor controlFill READ controlFill NOTIFY changed)
    Q_PROPERTY(QColor controlStroke READ controlStroke NOTIFY changed)
    Q_PROPERTY(QColor detailIcon READ detailIcon NOTIFY changed)
    // The control stroke as outlines and the section dividers draw it.
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor divider READ divider NOTIFY changed)

public:
    static constexpr double outlineOpacity = 0.3;
    static constexpr double dividerOpacity = 0.2;

    explicit SettingsPalette(ThemeManager &themes, QObject *parent = nullptr);
    static SettingsPalette *create(QQmlEngine *, QJSEngine *);

    QColor primaryText() const { return colors().primaryText; }
    QColor secondaryText() const { return colors().secondaryText; }
    QColor accent() const { return colors().accent; }
    QColor controlFill() const { return colors().controlFill; }
    QColor controlStroke() const { return colors().controlStroke; }
    QColor detailIcon() const { return colors().detailIcon; }

    QColor outline() const;
    QColor divider() const;

Q_SIGNALS:
    void changed();

private:
    SettingsColors colors() const { return SettingsColors::forPalette(m_themes.palette()); }

    ThemeManager &m_themes;
};
