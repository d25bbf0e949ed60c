// Runs the Qt Quick tests of the integration sheets (integrationsheets-qml/). The
// QML context property "sheets" hands out presenters over a scripted keyring
// (integrationsheetrig.h), made afresh by fresh(); addresses the sheets open go
// through LUMENQUAY_URL_OPENER to a script that writes them to a file.
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include "integrationsheetrig.h"
#include "platform/console.h"
#include "ui/integrations/apikeyconfiguration.h"

Q_IMPORT_QML_PLUGIN(LumenquayPlugin)

class Sheets : public QObject
{
    Q_OBJECT

public:
    explicit Sheets(QString openedFile) : m_openedFile(std::move(openedFile)) {}

    ~Sheets() override
    {
        // Presenters before the stores they use.
        m_presenters.clear();
    }

    // A new keyring and configuration; the keyring answers or not. Earlier
    // ones live on for sheets of earlier tests not yet destroyed.
    Q_INVOKABLE void fresh(bool keyringAvailable = true)
    {
        m_rigs.push_back(std::make_unique<IntegrationSheetRig>());
        m_rig = m_rigs.back().get();
        m_rig->store->available = keyringAvailable;
        QFile::remove(m_openedFile);
    }
    Q_INVOKABLE APIKeyConfiguration *presenter()
    {
        m_presenters.push_back(std::make_unique<APIKeyConfiguration>(*m_rig->keychain, *m_rig->configuration));
        QQmlEngine::setObjectOwnership(m_presenters.back().get(), QQmlEngine::CppOwnership);
        return m_presenters.back().get();
    }
    Q_INVOKABLE QVariant item(const QString &name) const { return QVariant::fromValue(m_rig->item(name)); }
    Q_INVOKABLE bool store(const QString &key, const QString &value) { return m_rig->keychain->saveAPIKey(value, key); }
    Q_INVOKABLE QString stored(const QString &key) const { return m_rig->store->stored().value(key); }
    Q_INVOKABLE int storedCount() const { return int(m_rig->store->stored().size()); }
    Q_INVOKABLE void refuseWrite(const QString &key) { m_rig->store->refusedWrites.insert(key); }
    Q_INVOKABLE bool enabled(const QString &name) const { return m_rig->item(name).isEnabled; }
    Q_INVOKABLE QStringList opened() const
    {
        QFile file(m_openedFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QString m_openedFile;
    std::vector<std::unique_ptr<IntegrationSheetRig>> m_rigs;
    IntegrationSheetRig *m_rig = nullptr;
    std::vector<std::unique_ptr<APIKeyConfiguration>> m_presenters;
};

class Setup : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName("LumenquayTest");
        QCoreApplication::setApplicationName("tst_integrationsheets_qml");
        Console::setSink([](const QString &) {});
        const QString opener = m_dir.filePath(QStringLiteral("opener.sh"));
        QFile script(opener);
        if (script.open(QIODevice::WriteOnly)) {
            script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened.txt\"\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("LUMENQUAY_URL_OPENER", opener.toUtf8());
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        if (!m_sheets)
            m_sheets = std::make_unique<Sheets>(m_dir.filePath(QStringLiteral("opened.txt")));
        engine->rootContext()->setContextProperty(QStringLiteral("sheets"), m_sheets.get());
    }
    void cleanupTestCase() { m_sheets.reset(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Sheets> m_sheets;
};

QUICK_TEST_MAIN_WITH_SETUP(integrationsheets_qml, Setup)
#include "tst_integrationsheets_qml.moc"
