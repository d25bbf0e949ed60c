// The profile record as the two account replies carry it.
#include <QtTest>

#include "account/backendrequests.h"
#include "account/usermodel.h"
#include "accountfixture.h"

Q_DECLARE_METATYPE(std::optional<SubscriptionType>)

class UserModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row names one fixture, and both rows are checked against the same expected values in
    // the test below. The snake_case and camelCase spellings of the profile reply must therefore
    // decode to an identical record.
    void profileReplyAcceptsBothKeySpellings_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("snake_case") << "profile_snake.json";
        QTest::newRow("camelCase") << "profile_camel.json";
    }
    void profileReplyAcceptsBothKeySpellings()
    {
        QFETCH(QString, fixture);
        DecodingError error;
        // On failure decode leaves the reply empty and fills error; QVERIFY2 then prints the
        // error's description as the failure message.
        const auto reply = UserProfileResponse::decode(accountData(fixture), &error);
        QVERIFY2(reply, qPrintable(error.description()));
        const UserModel &user = reply->profile;
        QCOMPARE(user.id, QStringLiteral("user-42"));
        QCOMPARE(user.email, std::optional<QString>("ada@example.com"));
        QCOMPARE(user.avatarUrl, std::optional<QString>("https://cdn.example.com/ada.png"));
        QCOMPARE(user.createdAt, std::optional<QString>("2024-03-01T09:00:00Z"));
        QCOMPARE(user.fullName, std::optional<QString>("Ada Lovelace"));
        // Both fixtures must leave phone and trialEnd without a value, and the reply must still
        // decode.
        QCOMPARE(user.phone, std::nullopt);
        QCOMPARE(user.updatedAt, std::optional<QString>("2024-06-01T10:30:00Z"));
        QCOMPARE(user.planType, std::optional<QString>("PRO"));
        // The subscription is derived from the planType text "PRO"; planMapping covers how that
        // mapping behaves.
        QCOMPARE(user.subscription, std::optional<SubscriptionType>(SubscriptionType::pro));
        QCOMPARE(user.cancelAtPeriodEnd, std::optional<bool>(false));
        QCOMPARE(user.currentPeriodEnd, std::optional<QString>("2024-07-01"));
        QCOMPARE(user.stripeCustomerId, std::optional<QString>("cus_123"));
        QCOMPARE(user.stripeSubscriptionId, std::optional<QString>("sub_456"));
        QCOMPARE(user.subscriptionCreatedAt, std::optional<QString>("2024-03-02"));
        QCOMPARE(user.subscriptionStatus, std::optional<QString>("active"));
        QCOMPARE(user.trialEnd, std::nullopt);
    }

    // The user inside the refresh reply is read with camelCase keys only. A fixture whose user
    // carries snake_case keys still decodes, because "id" is spelled the same both ways. The
    // multi-word fields are simply not found, so they come out empty rather than failing the
    // decode.
    void refreshReplyReadsCamelCaseOnly()
    {
        DecodingError error;
        const auto reply = RefreshTokenResponse::decode(accountData("refresh_user_snake_keys.json"), &error);
        QVERIFY2(reply, qPrintable(error.description()));
        QCOMPARE(reply->data.user.id, QStringLiteral("user-42"));
        QCOMPARE(reply->data.user.fullName, std::nullopt);
        QCOMPARE(reply->data.user.planType, std::nullopt);
        QCOMPARE(reply->data.user.subscription, std::nullopt);
    }

    // planType is kept exactly as sent, and the subscription is derived from it with case ignored
    // ("PRO", "Enterprise" and "plus" all match). "free", an empty string and a trailing blank
    // give no subscription, so the text is not trimmed. Null and absent both give no planType at
    // all. A "subscription" key in the JSON is never consulted.
    void planMapping_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<std::optional<SubscriptionType>>("subscription");
        QTest::addColumn<std::optional<QString>>("planType");
        // An empty optional serves as the "no subscription" expectation for every row that must
        // not map.
        const std::optional<SubscriptionType> none;
        QTest::newRow("PRO") << QByteArray(R"({"id":"u","planType":"PRO"})") << std::optional(SubscriptionType::pro) << std::optional<QString>("PRO");
        QTest::newRow("Enterprise") << QByteArray(R"({"id":"u","planType":"Enterprise"})") << std::optional(SubscriptionType::enterprise) << std::optional<QString>("Enterprise");
        QTest::newRow("plus") << QByteArray(R"({"id":"u","planType":"plus"})") << std::optional(SubscriptionType::plus) << std::optional<QString>("plus");
        QTest::newRow("free") << QByteArray(R"({"id":"u","planType":"free"})") << none << std::optional<QString>("free");
        QTest::newRow("empty") << QByteArray(R"({"id":"u","planType":""})") << none << std::optional<QString>("");
        QTest::newRow("trailing blank") << QByteArray(R"({"id":"u","planType":"pro "})") << none << std::optional<QString>("pro ");
        QTest::newRow("null") << QByteArray(R"({"id":"u","planType":null})") << none << std::optional<QString>();
        QTest::newRow("absent") << QByteArray(R"({"id":"u"})") << none << std::optional<QString>();
        QTest::newRow("subscription key is not read") << QByteArray(R"({"id":"u","subscription":"pro"})") << none << std::optional<QString>();
    }
    void planMapping()
    {
        QFETCH(QByteArray, json);
        QFETCH(std::optional<SubscriptionType>, subscription);
        QFETCH(std::optional<QString>, planType);
        // This call passes no error pointer; only the result is inspected here.
        const auto user = UserModel::decode(QJsonDocument::fromJson(json).object(), UserModel::KeyStyle::CamelCase);
        QVERIFY(user);
        QCOMPARE(user->subscription, subscription);
        QCOMPARE(user->planType, planType);
    }

    // When failingKey is empty the record must decode; otherwise decoding fails as a whole and the
    // error's codingPath names the key at fault. A missing, null or numeric id is rejected, and so
    // are a boolean sent as text and an object where cancellationDetails is expected. When both
    // trialEnd and email are mistyped, the key reported is email.
    void wholeRecordOrNothing_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("failingKey"); // empty: decodes
        QTest::newRow("only id") << QByteArray(R"({"id":"u"})") << "";
        QTest::newRow("no id") << QByteArray(R"({"email":"a@b.c"})") << "id";
        QTest::newRow("null id") << QByteArray(R"({"id":null})") << "id";
        QTest::newRow("numeric id") << QByteArray(R"({"id":42})") << "id";
        QTest::newRow("boolean as text") << QByteArray(R"({"id":"u","cancelAtPeriodEnd":"true"})") << "cancelAtPeriodEnd";
        QTest::newRow("details as object") << QByteArray(R"({"id":"u","cancellationDetails":{"reason":"x"}})") << "cancellationDetails";
        QTest::newRow("first wrong key in order") << QByteArray(R"({"id":"u","trialEnd":1,"email":2})") << "email";
    }
    void wholeRecordOrNothing()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, failingKey);
        DecodingError error;
        const auto user = UserModel::decode(QJsonDocument::fromJson(json).object(), UserModel::KeyStyle::CamelCase, &error);
        // Success must coincide exactly with an empty failingKey, so a partial record is never
        // returned.
        QCOMPARE(user.has_value(), failingKey.isEmpty());
        if (!user)
            QCOMPARE(error.codingPath, failingKey);
    }

    // A separator is dropped and the next letter is upper-cased, with the rest lower-cased
    // ("FULL_NAME" becomes "fullName"). A key without a separator passes unchanged, camelCase
    // included. Leading and trailing underscores survive, a doubled inner underscore acts as one,
    // and a key made only of underscores is left alone.
    void snakeCaseConversion_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("converted");
        QTest::newRow("plain") << "email" << "email";
        QTest::newRow("camel stays") << "fullName" << "fullName";
        QTest::newRow("two words") << "avatar_url" << "avatarUrl";
        QTest::newRow("three words") << "cancel_at_period_end" << "cancelAtPeriodEnd";
        QTest::newRow("case folded") << "FULL_NAME" << "fullName";
        QTest::newRow("outer underscores kept") << "_plan_type_" << "_planType_";
        QTest::newRow("doubled underscore") << "plan__type" << "planType";
        QTest::newRow("only underscores") << "__" << "__";
    }
    void snakeCaseConversion()
    {
        QFETCH(QString, key);
        QFETCH(QString, converted);
        QCOMPARE(convertFromSnakeCase(key), converted);
    }
};

// QTEST_GUILESS_MAIN runs the test under a QCoreApplication, with no GUI objects.
QTEST_GUILESS_MAIN(UserModelTest)
#include "tst_usermodel.moc"
