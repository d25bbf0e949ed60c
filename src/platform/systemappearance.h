#pragma once

#include <QDBusVariant>
#include <QObject>

// Whether the desktop prefers a dark appearance. The "System" theme follows it.
class SystemAppearance : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool prefersDark() const = 0;

    // The desktop's preference as the application reads it: the settings
    // portal, unless LUMENQUAY_DESKTOP_APPEARANCE names one ("light" or
    // "dark"), which a session without a desktop (the screenshot scripts)
    // sets.
    static SystemAppearance *forDesktop(QObject *parent = nullptr);

Q_SIGNALS:
    void changed();
};

// A desktop preference that is given rather than read, and changed by whoever
// holds it: what LUMENQUAY_DESKTOP_APPEARANCE asks for, and the desktop of
// tests, which switch it between light and dark while the application runs.
class PresetSystemAppearance : public SystemAppearance
{
    Q_OBJECT
public:
    explicit PresetSystemAppearance(bool dark, QObject *parent = nullptr);

    bool prefersDark() const override { return m_dark; }
    void setPrefersDark(bool dark);

private:
    bool m_dark;
};

// Reads the freedesktop appearance setting "org.freedesktop.appearance"
// "color-scheme" from the settings portal and follows its change signal.
// Without a portal, or while it states no preference, the application
// palette's lightness decides (what a Qt platform theme derived from the
// desktop's colours reports).
class PortalSystemAppearance : public SystemAppearance
{
    Q_OBJECT
public:
    enum class ColorScheme : uint { NoPreference = 0, PreferDark = 1, PreferLight = 2 };
    Q_ENUM(ColorScheme)

    explicit PortalSystemAppearance(QObject *parent = nullptr);

    bool prefersDark() const override;
    ColorScheme portalColorScheme() const { return m_scheme; }

    // The value of "color-scheme" as the portal sends it: a uint, possibly
    // wrapped in one or more variants (Settings.Read adds one).
    static ColorScheme colorSchemeFrom(const QVariant &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void setScheme(ColorScheme scheme);
    static bool paletteIsDark();

    ColorScheme m_scheme = ColorScheme::NoPreference;
    bool m_paletteDark = false;
};
