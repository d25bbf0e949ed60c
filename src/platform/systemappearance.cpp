/*
 * Decides whether the desktop prefers dark. The value is either fixed by an environment variable
 * or read from the freedesktop settings portal over the session D-Bus, with the application
 * palette as fallback. The portal object reads color-scheme once at construction. After that it
 * follows the portal's SettingChanged signal and the application's palette-change events.
 * prefersDark uses the portal's scheme unless that is NoPreference, in which case the palette
 * decides. changed() fires only when that combined answer flips.
 */
#include "platform/systemappearance.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QPalette>

namespace {
// D-Bus names and the appearance setting key used for both the Read call and the change signal.
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
// Answered in milliseconds on a desktop; a missing portal must not hold up the launch.
constexpr int portalTimeoutMs = 1000;
} // namespace

// The variable is trimmed and lowercased, so " Dark " counts. Any other value, including unset,
// selects the portal. The returned object belongs to `parent`.
SystemAppearance *SystemAppearance::forDesktop(QObject *parent)
{
    const QString preset = qEnvironmentVariable("LUMENQUAY_DESKTOP_APPEARANCE").trimmed().toLower();
    if (preset == QLatin1String("light") || preset == QLatin1String("dark"))
        return new PresetSystemAppearance(preset == QLatin1String("dark"), parent);
    return new PortalSystemAppearance(parent);
}

PresetSystemAppearance::PresetSystemAppearance(bool dark, QObject *parent) : SystemAppearance(parent), m_dark(dark) {}

// No signal when the value does not change.
void PresetSystemAppearance::setPrefersDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT changed();
}

namespace {
// qGuiApp casts whatever application there is; without a GUI one there is no palette.
QGuiApplication *guiApplication()
{
    // Null when only a QCoreApplication exists, so callers must check it.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance());
}
} // namespace

PortalSystemAppearance::PortalSystemAppearance(QObject *parent) : SystemAppearance(parent)
{
    // Recorded before the filter is installed, so the first palette change is compared against a
    // real starting value.
    m_paletteDark = paletteIsDark();
    if (QGuiApplication *application = guiApplication())
        application->installEventFilter(this);

    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus, m_scheme stays NoPreference and only the palette decides.
    if (!bus.isConnected())
        return;
    // Subscribing before the read leaves no gap in which a change would go unseen.
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));

    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                       QStringLiteral("Read"));
    read << appearanceNamespace << colorSchemeKey;
    // Blocks for at most portalTimeoutMs. An error reply, a timeout or an empty reply leaves the
    // scheme at NoPreference.
    const QDBusMessage reply = bus.call(read, QDBus::Block, portalTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        m_scheme = colorSchemeFrom(reply.arguments().constFirst());
}

bool PortalSystemAppearance::prefersDark() const
{
    switch (m_scheme) {
    case ColorScheme::PreferDark:
        return true;
    case ColorScheme::PreferLight:
        return false;
    case ColorScheme::NoPreference:
        break;
    }
    return m_paletteDark;
}

PortalSystemAppearance::ColorScheme PortalSystemAppearance::colorSchemeFrom(const QVariant &value)
{
    QVariant v = value;
    // Unwraps at most four layers of variants. Example: Read returns v(v(u 1)), which unwraps to
    // 1, giving PreferDark.
    for (int depth = 0; depth < 4; ++depth) {
        if (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>()) {
            v = qvariant_cast<QDBusVariant>(v).variant();
            continue;
        }
        // The inner variant can arrive still marshalled, so it is streamed out of the argument.
        if (v.userType() == qMetaTypeId<QDBusArgument>()) {
            // An unmarshalled inner variant.
            QDBusVariant inner;
            qvariant_cast<QDBusArgument>(v) >> inner;
            v = inner.variant();
            continue;
        }
        break;
    }
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    // Anything non-numeric or above 2 is treated as no preference.
    if (!ok || scheme > 2)
        return ColorScheme::NoPreference;
    return static_cast<ColorScheme>(scheme);
}

bool PortalSystemAppearance::eventFilter(QObject *watched, QEvent *event)
{
    // m_paletteDark is always kept current, but the palette only affects the answer while the
    // portal states no preference, so only then is changed() emitted.
    if (watched == guiApplication() && event->type() == QEvent::ApplicationPaletteChange) {
        const bool dark = paletteIsDark();
        if (dark != m_paletteDark) {
            m_paletteDark = dark;
            if (m_scheme == ColorScheme::NoPreference)
                Q_EMIT changed();
        }
    }
    // The event is never consumed; it always reaches the base class.
    return SystemAppearance::eventFilter(watched, event);
}

void PortalSystemAppearance::onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    if (nameSpace != appearanceNamespace || key != colorSchemeKey)
        return;
    setScheme(colorSchemeFrom(QVariant::fromValue(value)));
}

void PortalSystemAppearance::setScheme(ColorScheme scheme)
{
    if (scheme == m_scheme)
        return;
    // Compares the effective answer before and after. Example: with a dark palette, moving from
    // NoPreference to PreferDark changes nothing, so no signal fires.
    const bool wasDark = prefersDark();
    m_scheme = scheme;
    if (prefersDark() != wasDark)
        Q_EMIT changed();
}

bool PortalSystemAppearance::paletteIsDark()
{
    if (!guiApplication())
        return false;
    const QPalette palette = QGuiApplication::palette();
    // Dark means the window background is darker than its text. Example: window lightness 40
    // against text 220 counts as dark.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}
