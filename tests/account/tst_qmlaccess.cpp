// The account objects as the views read them from QML.
#include <QtQml>
#include <QtTest>

#include "account/authenticationservice.h"
#include "account/configurationmanager.h"
#include "account/usageservice.h"

// Links in the statically built QML plugin so that "import Lumenquay" resolves.
Q_IMPORT_QML_PLUGIN(LumenquayPlugin)

class QmlAccessTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Keeps QStandardPaths locations out of the user's own directories.
        QStandardPaths::setTestModeEnabled(true);
        // Nothing answers here; nothing is stored either, so nothing is asked.
        qputenv("LUMENQUAY_BACKEND_URL", "http://127.0.0.1:9");
    }

    void singletonsAreTheSharedInstances()
    {
        QQmlEngine engine;
        // qrc:/qt/qml is the resource prefix where Qt 6 QML modules are placed, so the engine
        // finds the module there.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // Reads each singleton and some starting state; with no stored token, the user is signed
        // out and has no user record.
        component.setData(R"(
            import QtQuick
            import Lumenquay
            QtObject {
                property QtObject auth: AuthenticationService
                property QtObject configuration: ConfigurationManager
                property QtObject usage: UsageService
                property bool signedIn: AuthenticationService.isAuthenticated
                property bool userIsNull: AuthenticationService.currentUser === undefined || AuthenticationService.currentUser === null
                property int integrationCount: ConfigurationManager.integrations.length
                property string firstIntegration: ConfigurationManager.integrations[0].name
                property var firstTools: ConfigurationManager.integrations[0].toolIdentifiers
                property string usageError: UsageService.error
            })", QUrl("qrc:/test.qml"));
        // component.create() returns null on failure, and errorString then explains why.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));

        // The QML singletons are the very objects returned by shared(), so QML and C++ see one
        // state.
        QCOMPARE(object->property("auth").value<QObject *>(), &AuthenticationService::shared());
        QCOMPARE(object->property("configuration").value<QObject *>(), &ConfigurationManager::shared());
        QCOMPARE(object->property("usage").value<QObject *>(), &UsageService::shared());
        QCOMPARE(object->property("signedIn").toBool(), false);
        QVERIFY(object->property("userIsNull").toBool());
        // The configuration lists eight integrations; the first is Brave Search with two tool
        // identifiers.
        QCOMPARE(object->property("integrationCount").toInt(), 8);
        QCOMPARE(object->property("firstIntegration").toString(), QStringLiteral("Brave Search"));
        QCOMPARE(object->property("firstTools").toStringList(), QStringList({"brave_web_search", "brave_local_search"}));
        // Without a token, UsageService reports this error as soon as the view reads it.
        QCOMPARE(object->property("usageError").toString(), QStringLiteral("No authentication token available"));
    }

    void userRecordIsReadable()
    {
        QQmlEngine engine;
        // Decodes with camel-case keys; the record has no email.
        const auto user = UserModel::decode(QJsonObject{{"id", "u-1"}, {"fullName", "Ada"}, {"planType", "Plus"}},
                                            UserModel::KeyStyle::CamelCase);
        QVERIFY(user);
        // The record is handed to QML by value, as a QVariant.
        engine.rootContext()->setContextProperty("user", QVariant::fromValue(*user));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            QtObject { property string text: user.id + "|" + user.fullName + "|" + user.subscription + "|" + user.email })",
                          QUrl("qrc:/user.qml"));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        // planType "Plus" is read back as subscription "plus", and the missing email reads as an
        // empty string.
        QCOMPARE(object->property("text").toString(), QStringLiteral("u-1|Ada|plus|"));
    }
};

QTEST_MAIN(QmlAccessTest)
#include "tst_qmlaccess.moc"
