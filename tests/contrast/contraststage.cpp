#include "contraststage.h"

#include "platform/systemappearance.h"

#include <QDir>
#include <QQmlComponent>
#include <QRegularExpression>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(LumenquayPlugin)

namespace {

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

void printErrors(const QQmlComponent &component)
{
    const auto errors = component.errors();
    for (const QQmlError &error : errors)
        qWarning().noquote() << error.toString();
}

} // namespace

ContrastStage::ContrastStage() : m_engine(std::make_unique<QQmlEngine>())
{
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
    apply(theme, desktopDark);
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
    const QString where = what + QStringLiteral(" | ") + QString::fromUtf8(QTest::currentDataTag());
    const QString shots = qEnvironmentVariable("LUMENQUAY_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        QString name = where;
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
        m_window->grabWindow().save(QDir(shots).filePath(QStringLiteral("contrast-") + name + QStringLiteral(".png")));
    }
    const QList<ContrastProbe::Sample> samples = ContrastProbe::measure(m_window, scopes);
    qInfo().noquote() << where + QStringLiteral(": ") + ContrastProbe::counts(samples);
    QStringList failures = ContrastProbe::failures(samples, where);
    if (samples.isEmpty())
        failures << where + QStringLiteral(": nothing to measure");
    return failures;
}
