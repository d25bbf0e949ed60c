#include "contraststage.h"

#include "platform/systemappearance.h"

#include <QAnimationDriver>
#include <QBasicTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QRegularExpression>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(LumenquayPlugin)

namespace {

// Animations advance by the clock, as they do on a screen, rather than by the
// frames an offscreen window happens to draw, and the stage can tell whether
// any still runs: a transition a change started (a colour fading to the new
// palette) is over before the window is measured.
class ClockAnimationDriver : public QAnimationDriver
{
public:
    // Since the driver started, as the animation timer reads it.
    qint64 elapsed() const override { return isRunning() ? m_clock.elapsed() : 0; }

protected:
    void start() override
    {
        m_clock.start();
        QAnimationDriver::start();
        m_ticks.start(16, this);
    }
    void stop() override
    {
        m_ticks.stop();
        QAnimationDriver::stop();
    }
    void timerEvent(QTimerEvent *) override { advance(); }

private:
    QElapsedTimer m_clock;
    QBasicTimer m_ticks;
};

ClockAnimationDriver &animations()
{
    static ClockAnimationDriver *driver = [] {
        auto *made = new ClockAnimationDriver;
        made->install();
        return made;
    }();
    return *driver;
}

// The desktop of every contrast test, made once and handed to the shared
// theme manager in place of the settings portal.
PresetSystemAppearance *desktop()
{
    static PresetSystemAppearance *appearance = [] {
        auto *made = new PresetSystemAppearance(false);
        ThemeManager::shared().setSystemAppearance(made);
        return made;
    }();
    return appearance;
}

ThemeManager::Palette expectedPalette(ThemeManager::AppTheme theme, bool desktopDark)
{
    switch (theme) {
    case ThemeManager::AppTheme::Light:
        return ThemeManager::Palette::LightPalette;
    case ThemeManager::AppTheme::Dark:
        return ThemeManager::Palette::DarkPalette;
    case ThemeManager::AppTheme::Sepia:
        return ThemeManager::Palette::SepiaPalette;
    case ThemeManager::AppTheme::System:
        break;
    }
    return desktopDark ? ThemeManager::Palette::DarkPalette : ThemeManager::Palette::LightPalette;
}

struct Appearance {
    ThemeManager::AppTheme theme = ThemeManager::AppTheme::System;
    bool desktopDark = false;

    QString name() const
    {
        if (theme == ThemeManager::AppTheme::System)
            return desktopDark ? QStringLiteral("System, dark desktop") : QStringLiteral("System, light desktop");
        return ThemeManager::rawValue(theme);
    }
};

// The row's own appearance, the one it changes to, whether it has, and what
// the appearance now is called.
struct RowState {
    Appearance own;
    Appearance other;
    bool flipped = false;
    QString name;
};

RowState &row()
{
    static RowState state;
    return state;
}

// The change a row makes while a window is shown: a light theme to Dark, Dark
// to Light, the desktop under System to the other lightness.
Appearance otherOf(const Appearance &own)
{
    switch (own.theme) {
    case ThemeManager::AppTheme::Light:
    case ThemeManager::AppTheme::Sepia:
        return {ThemeManager::AppTheme::Dark, own.desktopDark};
    case ThemeManager::AppTheme::Dark:
        return {ThemeManager::AppTheme::Light, own.desktopDark};
    case ThemeManager::AppTheme::System:
        break;
    }
    return {ThemeManager::AppTheme::System, !own.desktopDark};
}

void printErrors(const QQmlComponent &component)
{
    const auto errors = component.errors();
    for (const QQmlError &error : errors)
        qWarning().noquote() << error.toString();
}

} // namespace

ContrastStage::ContrastStage() : m_engine(std::make_unique<QQmlEngine>())
{
    animations();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
}

ContrastStage::~ContrastStage()
{
    delete m_page;
    m_root.reset();
    m_engine.reset();
    QCoreApplication::processEvents();
}

void ContrastStage::appearanceRows()
{
    using A = ThemeManager::AppTheme;
    QTest::addColumn<ThemeManager::AppTheme>("theme");
    QTest::addColumn<bool>("desktopDark");
    QTest::newRow("Light") << A::Light << true;
    QTest::newRow("Dark") << A::Dark << false;
    QTest::newRow("Sepia") << A::Sepia << true;
    QTest::newRow("System, light desktop") << A::System << false;
    QTest::newRow("System, dark desktop") << A::System << true;
}

void ContrastStage::apply(ThemeManager::AppTheme theme, bool desktopDark)
{
    desktop()->setPrefersDark(desktopDark);
    ThemeManager::shared().setCurrentTheme(theme);
    const ThemeManager::Palette expected = expectedPalette(theme, desktopDark);
    QTRY_VERIFY(ThemeManager::shared().palette() == expected);
}

void ContrastStage::applyRow()
{
    QFETCH(ThemeManager::AppTheme, theme);
    QFETCH(bool, desktopDark);
    const Appearance own{theme, desktopDark};
    row() = {own, otherOf(own), false, QString::fromUtf8(QTest::currentDataTag())};
    apply(theme, desktopDark);
}

void ContrastStage::flip()
{
    RowState &state = row();
    const Appearance from = state.flipped ? state.other : state.own;
    const Appearance to = state.flipped ? state.own : state.other;
    state.flipped = !state.flipped;
    state.name = (from.theme == to.theme ? from.name() + QStringLiteral(" \u2192 ")
                                             + (to.desktopDark ? QStringLiteral("dark desktop") : QStringLiteral("light desktop"))
                                         : from.name() + QStringLiteral(" \u2192 ") + to.name())
                 + QStringLiteral(" while shown");
    apply(to.theme, to.desktopDark);
}

void ContrastStage::settleAnimations()
{
    // What a change starts begins a few turns of the event loop later: Qt
    // starts an animation and then its timer by queued calls, each taken on a
    // later turn. Counted in turns, not time: where drawing a frame takes
    // longer than a wait (a slow build, a busy machine), a wait of a few
    // milliseconds is one turn, the transition has not begun and the old
    // palette is measured.
    for (int turn = 0; turn < 8; ++turn)
        QCoreApplication::processEvents();
    // The views' transitions last 0.3 s at most; a spinner never stops.
    QDeadlineTimer deadline(400);
    while (animations().isRunning() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // What runs on is brought to now: every transition begun before the
    // deadline has ended by it, however few ticks were drawn meanwhile.
    if (animations().isRunning())
        animations().advance();
}

QString ContrastStage::appearance()
{
    return row().name.isEmpty() ? QString::fromUtf8(QTest::currentDataTag()) : row().name;
}

QQuickItem *ContrastStage::show(const QByteArray &qml, const QVariantMap &properties, const QSize &size, int margin)
{
    QQmlComponent frame(m_engine.get());
    frame.setData("import Lumenquay\nThemedWindow {}\n", QUrl(QStringLiteral("qrc:/contrast/Window.qml")));
    m_root.reset(frame.create());
    m_window = qobject_cast<QQuickWindow *>(m_root.get());
    if (!m_window) {
        printErrors(frame);
        return nullptr;
    }
    m_window->resize(size);

    QQmlComponent component(m_engine.get());
    component.setData(qml, QUrl(QStringLiteral("qrc:/contrast/Page.qml")));
    QObject *made = component.createWithInitialProperties(properties);
    m_page = qobject_cast<QQuickItem *>(made);
    if (!m_page) {
        printErrors(component);
        delete made;
        return nullptr;
    }
    m_page->setParentItem(m_window->contentItem());
    m_page->setPosition(QPointF(margin, margin));
    m_page->setSize(QSizeF(size.width() - 2 * margin, size.height() - 2 * margin));
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window))
        return nullptr;
    return m_page;
}

QQuickWindow *ContrastStage::showWindow(const QByteArray &qml, const QVariantMap &properties)
{
    QQmlComponent component(m_engine.get());
    component.setData(qml, QUrl(QStringLiteral("qrc:/contrast/Window.qml")));
    m_root.reset(component.createWithInitialProperties(properties));
    m_window = qobject_cast<QQuickWindow *>(m_root.get());
    if (!m_window) {
        printErrors(component);
        return nullptr;
    }
    m_page = nullptr;
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window))
        return nullptr;
    return m_window;
}

QQuickItem *ContrastStage::overlay() const
{
    if (!m_window)
        return nullptr;
    const auto children = m_window->contentItem()->childItems();
    for (QQuickItem *child : children) {
        if (child->inherits("QQuickOverlay"))
            return child;
    }
    return nullptr;
}

bool ContrastStage::shows(const QString &objectName) const
{
    QQuickItem *found = m_window ? findItem(m_window->contentItem(), objectName) : nullptr;
    return found && found->isVisible();
}

QObject *ContrastStage::popup(const QString &objectName) const
{
    QObject *found = m_root ? m_root->findChild<QObject *>(objectName) : nullptr;
    if (!found && m_page)
        found = m_page->findChild<QObject *>(objectName);
    if (!found)
        qWarning().noquote() << "no popup" << objectName;
    return found;
}

bool ContrastStage::waitOpened(QObject *popup, bool open)
{
    if (!popup)
        return false;
    if (open)
        QMetaObject::invokeMethod(popup, "open");
    QDeadlineTimer deadline(10000);
    while (!popup->property("opened").toBool() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!popup->property("opened").toBool())
        qWarning().noquote() << popup->objectName() << "did not open";
    return popup->property("opened").toBool();
}

bool ContrastStage::close(QObject *popup)
{
    if (!popup)
        return false;
    QMetaObject::invokeMethod(popup, "close");
    QDeadlineTimer deadline(10000);
    while (popup->property("visible").toBool() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !popup->property("visible").toBool();
}

QStringList ContrastStage::check(const QString &what, QList<QQuickItem *> scopes)
{
    if (scopes.isEmpty())
        scopes = {m_page ? m_page : (m_window ? m_window->contentItem() : nullptr)};
    const QString where = what + QStringLiteral(" | ") + appearance();
    settleAnimations();
    const QString shots = qEnvironmentVariable("LUMENQUAY_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        QString name = where;
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
        m_window->grabWindow().save(QDir(shots).filePath(QStringLiteral("contrast-") + name + QStringLiteral(".png")));
    }
    const QList<ContrastProbe::Sample> samples = ContrastProbe::measure(m_window, scopes);
    qInfo().noquote() << where + QStringLiteral(": ") + ContrastProbe::counts(samples);
    // Every control part with its ratio, passing or not, when asked.
    if (qEnvironmentVariableIsSet("LUMENQUAY_CONTRAST_CONTROLS")) {
        for (const ContrastProbe::Sample &sample : samples) {
            if (sample.isControl())
                qInfo().noquote() << ContrastProbe::line(sample, where);
        }
    }
    QStringList failures = ContrastProbe::failures(samples, where);
    if (samples.isEmpty())
        failures << where + QStringLiteral(": nothing to measure");
    return failures;
}

QStringList ContrastStage::checkAndFlip(const QString &what, const QList<QQuickItem *> &scopes)
{
    QStringList failures = check(what, scopes);
    flip();
    return failures + check(what, scopes);
}
