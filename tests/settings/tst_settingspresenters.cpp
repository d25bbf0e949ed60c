// The settings screen's decisions: the palette per theme, the dates, the plan
// badges, the usage cards' figures, the feedback limit and its status texts,
// the mini window's preferences and the Updates section's status.
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include "theme/designtokens.h"
#include "theme/thememanager.h"
#include "account/utilitywindowsettings.h"
#include "platform/systemappearance.h"
#include "ui/settings/feedbackform.h"
#include "ui/settings/miniwindowsection.h"
#include "ui/settings/planbadge.h"
#include "ui/settings/profilesection.h"
#include "ui/settings/settingsdate.h"
#include "ui/settings/settingspalette.h"
#include "ui/settings/usagemetricpresenter.h"

// Registers std::optional<SubscriptionType> with Qt's meta-type system so it can be carried in a
// QVariant.
Q_DECLARE_METATYPE(std::optional<SubscriptionType>)

namespace {
// A desktop that prefers the light appearance.
class LightDesktop : public SystemAppearance
{
public:
    // Returning false makes the System theme resolve to the light palette, which the "System,
    // light desktop" row expects.
    bool prefersDark() const override { return false; }
};

// Builds a UsageMetric from plain numbers; remaining defaults to 0, so callers that check
// remainingText must pass it explicitly, as usageMetric does with limit - used.
UsageMetric metric(qint64 used, qint64 limit, qint64 remaining = 0)
{
    UsageMetric m;
    m.used = used;
    m.limit = limit;
    m.remaining = remaining;
    return m;
}

// Concatenates unit the given number of times; a count of zero or less leaves the text empty.
QString repeated(const QString &unit, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

// Only the id is set, so every optional field of the record stays absent unless a row fills it in.
UserModel user(const QString &id)
{
    UserModel model;
    model.id = id;
    return model;
}
} // namespace

class SettingsPresentersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Turns on Qt's standard-paths test mode once, before any test slot runs, so paths taken from
    // QStandardPaths point at test locations rather than the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The design's colours per palette; System draws in the desktop's (here
    // light) palette. Secondary text and the accent are drawn as dark (light)
    // as the palette's surfaces ask.
    void paletteFollowsTheTheme_data()
    {
        QTest::addColumn<ThemeManager::AppTheme>("theme");
        QTest::addColumn<ThemeManager::Palette>("drawnIn");
        QTest::addColumn<QColor>("primary");
        QTest::addColumn<QColor>("secondary");
        QTest::addColumn<QColor>("accent");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("stroke");
        // Alpha defaults to 1, so only translucent colours name a fourth value; doubles are
        // narrowed to float for QColor::fromRgbF.
        const auto rgb = [](double r, double g, double b, double a = 1) {
            return QColor::fromRgbF(float(r), float(g), float(b), float(a));
        };
        using A = ThemeManager::AppTheme;
        using P = ThemeManager::Palette;
        QTest::newRow("Light") << A::Light << P::LightPalette << rgb(0.1, 0.1, 0.12) << rgb(0.4, 0.4, 0.45)
                               << QColor(0, 122, 255) << rgb(1, 1, 1) << rgb(0.85, 0.85, 0.87);
        QTest::newRow("Sepia") << A::Sepia << P::SepiaPalette << rgb(0.25, 0.2, 0.15) << rgb(0.45, 0.35, 0.25)
                               << rgb(0.6, 0.4, 0.2) << rgb(0.98, 0.95, 0.89) << rgb(0.8, 0.72, 0.6);
        QTest::newRow("Dark") << A::Dark << P::DarkPalette << rgb(1, 1, 1) << rgb(1, 1, 1, 0.8)
                              << QColor(10, 132, 255) << rgb(0.18, 0.18, 0.2) << rgb(1, 1, 1, 0.2);
        // With the light desktop, System must yield exactly the Light row's colours.
        QTest::newRow("System, light desktop") << A::System << P::LightPalette << rgb(0.1, 0.1, 0.12)
                                               << rgb(0.4, 0.4, 0.45) << QColor(0, 122, 255) << rgb(1, 1, 1)
                                               << rgb(0.85, 0.85, 0.87);
    }
    void paletteFollowsTheTheme()
    {
        QFETCH(ThemeManager::AppTheme, theme);
        QFETCH(ThemeManager::Palette, drawnIn);
        QFETCH(QColor, primary);
        QFETCH(QColor, secondary);
        QFETCH(QColor, accent);
        QFETCH(QColor, fill);
        QFETCH(QColor, stroke);

        ThemeManager themes(new LightDesktop);
        // Starts from a theme whose palette differs from the target's (Sepia before Dark, Dark
        // before every other row), so the later switch is a real change and the spy sees one
        // signal.
        themes.setCurrentTheme(theme == ThemeManager::AppTheme::Dark ? ThemeManager::AppTheme::Sepia
                                                                      : ThemeManager::AppTheme::Dark);
        // The palette may settle after the call returns, so the check waits rather than reading it
        // at once.
        QTRY_VERIFY(themes.palette() != drawnIn);
        // Built after the first switch, so the spy counts only the switch to the row's theme.
        SettingsPalette palette(themes);
        QSignalSpy changed(&palette, &SettingsPalette::changed);
        themes.setCurrentTheme(theme);
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(palette.primaryText(), primary);
        // Secondary text and accent go through DesignTokens::readable for the palette, while
        // primary text, fill and stroke must equal the design values unchanged.
        QCOMPARE(palette.secondaryText(), DesignTokens::readable(secondary, drawnIn));
        QCOMPARE(palette.accent(), DesignTokens::readable(accent, drawnIn));
        QCOMPARE(palette.controlFill(), fill);
        QCOMPARE(palette.controlStroke(), stroke);
        // The designed colours are the unadjusted table values; checking them ties the expected
        // columns to the design and not to whatever readable returns.
        const SettingsColors designed = SettingsColors::designed(drawnIn);
        QCOMPARE(designed.secondaryText, secondary);
        QCOMPARE(designed.accent, accent);
        // Colours keep their opacity in 16 bits.
        QVERIFY(qAbs(palette.outline().alphaF() - stroke.alphaF() * 0.3f) < 0.001f);
        QVERIFY(qAbs(palette.divider().alphaF() - stroke.alphaF() * 0.2f) < 0.001f);
    }

    void formatDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("shown");
        // A date with a zone is shown as the locale's medium date, without the time.
        QTest::newRow("UTC, US English") << "2025-01-05T14:30:00Z" << "en_US" << "UTC" << "Jan 5, 2025";
        QTest::newRow("British English") << "2025-01-05T14:30:00Z" << "en_GB" << "UTC" << "5 Jan 2025";
        // 01:00 at +02:00 is 23:00 UTC on 4 January, so the offset moves the shown day back.
        QTest::newRow("offset before midnight UTC") << "2025-01-05T01:00:00+02:00" << "en_US" << "UTC" << "Jan 4, 2025";
        // 23:30 UTC is 01:30 in Berlin in summer (UTC+2), so the day shown is 1 July.
        QTest::newRow("the user's zone moves the day") << "2024-06-30T23:30:00Z" << "en_US" << "Europe/Berlin"
                                                       << "Jul 1, 2024";
        // 22:00 at -05:00 is 03:00 UTC the next day; 29 February 2024 is a valid leap day, so the
        // result is 1 March.
        QTest::newRow("negative offset") << "2024-02-29T22:00:00-05:00" << "en_US" << "UTC" << "Mar 1, 2024";
        // What backends write: a date, not a raw time stamp.
        QTest::newRow("fractional seconds") << "2025-01-05T14:30:00.123Z" << "en_US" << "UTC" << "Jan 5, 2025";
        QTest::newRow("microseconds with an offset") << "2024-06-30T23:30:00.123456+00:00" << "en_US"
                                                     << "Europe/Berlin" << "Jul 1, 2024";
        QTest::newRow("a space for the T, a short offset") << "2025-01-05 14:30:00.5+00" << "en_US" << "UTC"
                                                           << "Jan 5, 2025";
        // A bare date is not shifted by the zone: even Honolulu, ten hours behind UTC, keeps 5
        // January.
        QTest::newRow("a bare date") << "2025-01-05" << "en_US" << "Pacific/Honolulu" << "Jan 5, 2025";
        // Any text the parser rejects, whether it lacks a zone, lacks seconds, names an impossible
        // day or has a dot with no digits, is returned unchanged rather than emptied.
        QTest::newRow("no zone stays") << "2025-01-05T14:30:00" << "en_US" << "UTC" << "2025-01-05T14:30:00";
        QTest::newRow("no seconds stays") << "2025-01-05T14:30Z" << "en_US" << "UTC" << "2025-01-05T14:30Z";
        QTest::newRow("impossible day stays") << "2025-02-30T10:00:00Z" << "en_US" << "UTC" << "2025-02-30T10:00:00Z";
        QTest::newRow("a bare date that cannot be stays") << "2025-13-05" << "en_US" << "UTC" << "2025-13-05";
        QTest::newRow("fraction without digits stays") << "2025-01-05T14:30:00.Z" << "en_US" << "UTC"
                                                       << "2025-01-05T14:30:00.Z";
        // Empty input yields empty output.
        QTest::newRow("empty") << "" << "en_US" << "UTC" << "";
    }
    void formatDate()
    {
        QFETCH(QString, text);
        QFETCH(QString, locale);
        QFETCH(QString, zone);
        QFETCH(QString, shown);
        // The zone is built from its IANA id, so the rows also check that the format honours a
        // zone other than UTC.
        QCOMPARE(SettingsDate::format(text, QLocale(locale), QTimeZone(zone.toUtf8())), shown);
    }

    void planBadges_data()
    {
        QTest::addColumn<QString>("planType");
        QTest::addColumn<QString>("profileLabel"); // empty: no badge
        QTest::addColumn<QString>("profileSymbol");
        QTest::addColumn<StatusColors::Tone>("profileTone");
        QTest::addColumn<QString>("sidebarText");
        QTest::addColumn<StatusColors::Tone>("sidebarTone");
        QTest::addColumn<QString>("analytics");
        using T = StatusColors::Tone;
        QTest::newRow("pro") << "pro" << "Pro" << "star.fill" << T::Blue << "Pro" << T::Blue << "pro";
        // Plan names match regardless of case; the profile tone differs per paid plan, while the
        // sidebar badge is blue for every paid plan.
        QTest::newRow("PLUS in capitals") << "PLUS" << "Plus" << "star.circle.fill" << T::Purple << "Plus" << T::Blue << "plus";
        QTest::newRow("enterprise") << "enterprise" << "Enterprise" << "crown.fill" << T::Orange << "Enterprise" << T::Blue
                                    << "enterprise";
        // Free, unknown and absent plans all give no profile badge, a grey "Free Mode" sidebar
        // badge and "free" for analytics.
        QTest::newRow("free") << "free" << "" << "" << T::Gray << "Free Mode" << T::Gray << "free";
        QTest::newRow("unknown plan") << "gold" << "" << "" << T::Gray << "Free Mode" << T::Gray << "free";
        QTest::newRow("no plan") << QString() << "" << "" << T::Gray << "Free Mode" << T::Gray << "free";
    }
    void planBadges()
    {
        QFETCH(QString, planType);
        QFETCH(QString, profileLabel);
        QFETCH(QString, profileSymbol);
        QFETCH(StatusColors::Tone, profileTone);
        QFETCH(QString, sidebarText);
        QFETCH(StatusColors::Tone, sidebarTone);
        QFETCH(QString, analytics);

        const std::optional<SubscriptionType> plan =
            UserModel::subscriptionFor(planType.isNull() ? std::nullopt : std::optional<QString>(planType));
        const std::optional<PlanBadge> profile = PlanBadge::profile(plan);
        // The profile badge must exist exactly when the row gives it a label.
        QCOMPARE(profile.has_value(), !profileLabel.isEmpty());
        if (profile) {
            QCOMPARE(profile->label, profileLabel);
            QCOMPARE(profile->symbol, profileSymbol);
            QCOMPARE(profile->tone, profileTone);
        }
        QCOMPARE(PlanBadge::sidebar(plan).label, sidebarText);
        QCOMPARE(PlanBadge::sidebar(plan).tone, sidebarTone);
        QCOMPARE(PlanBadge::analyticsValue(plan), analytics);
    }

    void profileSection_data()
    {
        QTest::addColumn<QVariant>("record");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("hasEmail");
        QTest::addColumn<bool>("hasPhone");
        QTest::addColumn<QString>("memberSince"); // empty: no row
        QTest::addColumn<bool>("hasDetails");
        // Only an id: the name falls back to "Unknown User" and no detail rows show.
        UserModel bare = user("u-1");
        UserModel emptyName = user("u-2");
        // An empty but present name is shown as empty, so the fallback applies only when the name
        // is absent.
        emptyName.fullName = QString("");
        emptyName.email = QString("ada@example.com");
        emptyName.createdAt = QString("2023-03-14T09:26:53Z");
        UserModel full = user("u-3");
        full.fullName = QString("Ada Lovelace");
        full.phone = QString("+44 20 7946 0958");
        full.createdAt = QString("2023-03-14T09:26:53.589Z");
        QTest::newRow("nothing but an id") << QVariant::fromValue(bare) << "Unknown User" << false << false << ""
                                          << false;
        QTest::newRow("empty name, creation date only")
            << QVariant::fromValue(emptyName) << "" << true << false << QLocale().toString(QDate(2023, 3, 14), SettingsDate::mediumDatePattern(QLocale()))
            << true;
        // What the backend sends, with its milliseconds: a date, not the raw time stamp.
        QTest::newRow("phone and a date with milliseconds")
            << QVariant::fromValue(full) << "Ada Lovelace" << false << true
            << SettingsDate::format("2023-03-14T09:26:53.589Z") << true;
        // A creation date the parser cannot read is still shown, as the raw text, and still counts
        // as a detail.
        UserModel unparsed = full;
        unparsed.createdAt = QString("last spring");
        QTest::newRow("phone and an unparsed date") << QVariant::fromValue(unparsed) << "Ada Lovelace" << false << true
                                                    << "last spring" << true;
    }
    void profileSection()
    {
        QFETCH(QVariant, record);
        QFETCH(QString, name);
        QFETCH(bool, hasEmail);
        QFETCH(bool, hasPhone);
        QFETCH(QString, memberSince);
        QFETCH(bool, hasDetails);
        ProfileSection profile;
        profile.setUser(record);
        QVERIFY(profile.hasUser());
        QCOMPARE(profile.name(), name);
        QCOMPARE(profile.hasEmail(), hasEmail);
        QCOMPARE(profile.hasPhone(), hasPhone);
        QCOMPARE(profile.hasMemberSince(), !memberSince.isEmpty());
        QCOMPARE(profile.memberSince(), memberSince);
        QCOMPARE(profile.hasDetails(), hasDetails);
        profile.setUser(QVariant());
        QVERIFY(!profile.hasUser());
    }

    void avatarAddress_data()
    {
        QTest::addColumn<QVariant>("avatarUrl");
        QTest::addColumn<QUrl>("source");
        // Only a web address with a host is accepted; absent, empty, unparsable, file-scheme and
        // hostless inputs all give an empty QUrl.
        QTest::newRow("absent") << QVariant() << QUrl();
        QTest::newRow("empty") << QVariant("") << QUrl();
        QTest::newRow("web address") << QVariant("https://cdn.example.com/a/ada.png")
                                     << QUrl("https://cdn.example.com/a/ada.png");
        QTest::newRow("not an address") << QVariant("not a url at all") << QUrl();
        QTest::newRow("local file") << QVariant("file:///etc/passwd") << QUrl();
        QTest::newRow("no host") << QVariant("https:///ada.png") << QUrl();
    }
    void avatarAddress()
    {
        QFETCH(QVariant, avatarUrl);
        QFETCH(QUrl, source);
        // An invalid QVariant stands for an absent address and is passed as nullopt, not as an
        // empty string.
        const std::optional<QString> text =
            avatarUrl.isValid() ? std::optional<QString>(avatarUrl.toString()) : std::nullopt;
        QCOMPARE(ProfileSection::avatarSource(text), source);
    }

    void usageMetric_data()
    {
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("percentage");
        QTest::addColumn<bool>("over");
        QTest::addColumn<double>("fill"); // on a 200-wide track
        QTest::newRow("nothing used") << qint64(0) << qint64(100) << "0%" << false << 0.0;
        // 1 of 1000 is 0.1%, which is 0.2 px of a 200-wide track, so the fill is raised to its 8
        // px least width.
        QTest::newRow("one in a thousand: the fill's least width") << qint64(1) << qint64(1000) << "0.1%" << false << 8.0;
        // Below one percent the text keeps one decimal, so 1 in 200000 reads "0.0%" while its fill
        // still gets the least width.
        QTest::newRow("one in 200000") << qint64(1) << qint64(200000) << "0.0%" << false << 8.0;
        // 99 of 10000 is 0.99%, which one decimal rounds to "1.0%".
        QTest::newRow("just under one percent") << qint64(99) << qint64(10000) << "1.0%" << false << 8.0;
        QTest::newRow("half") << qint64(50) << qint64(100) << "50%" << false << 100.0;
        // From one percent up the text drops decimals by truncation (99.9 becomes "99%"), while
        // the fill keeps the exact 199.8 px.
        QTest::newRow("999 of 1000 truncates") << qint64(999) << qint64(1000) << "99%" << false << 199.8;
        // Reaching the limit already counts as over it.
        QTest::newRow("at the limit") << qint64(100) << qint64(100) << "100%" << true << 200.0;
        // The fill stops at the track; the text and the red tell the rest.
        QTest::newRow("one and a half times") << qint64(150) << qint64(100) << "150%" << true << 200.0;
        QTest::newRow("twice") << qint64(200) << qint64(100) << "200%" << true << 200.0;
        // Negative use is printed as it is and leaves the fill empty and the card not over.
        QTest::newRow("negative used") << qint64(-5) << qint64(100) << "-5%" << false << 0.0;
        // A limit of zero or below reads "0%" and draws no fill.
        QTest::newRow("no limit") << qint64(5) << qint64(0) << "0%" << false << 0.0;
        QTest::newRow("negative limit") << qint64(5) << qint64(-1) << "0%" << false << 0.0;
        QTest::newRow("limit of one, used") << qint64(1) << qint64(1) << "100%" << true << 200.0;
        // Even the largest count still reports over the limit with a full, capped track.
        QTest::newRow("far beyond the limit") << std::numeric_limits<qint64>::max() << qint64(1) << "9200000000000000000%"
                                              << true << 200.0;
    }
    void usageMetric()
    {
        QFETCH(qint64, used);
        QFETCH(qint64, limit);
        QFETCH(QString, percentage);
        QFETCH(bool, over);
        QFETCH(double, fill);
        UsageMetricPresenter card;
        // Remaining is passed as limit - used, so it goes negative past the limit, and the
        // remaining text must show that value.
        card.setMetric(metric(used, limit, limit - used));
        card.setBarWidth(200);
        QCOMPARE(card.percentageText(), percentage);
        QCOMPARE(card.isOverLimit(), over);
        // The fill is shown for any positive limit, even when its width is 0, as in the "nothing
        // used" row.
        QCOMPARE(card.showsFill(), limit >= 1);
        QCOMPARE(card.fillWidth(), fill);
        QCOMPARE(card.countText(), QString::number(used) + "/" + QString::number(limit));
        QCOMPARE(card.remainingText(), QString::number(limit - used) + " remaining");
    }

    void fillNeverExceedsANarrowTrack()
    {
        // The 8 px least width is capped by the track: a 5-wide track gives 5 and a zero-wide one
        // gives 0.
        QCOMPARE(UsageMetricPresenter::fillWidth(metric(1, 1000), 5), 5.0);
        QCOMPARE(UsageMetricPresenter::fillWidth(metric(1, 1000), 0), 0.0);
    }

    void feedbackLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("canSubmit");
        const QString family = QString::fromUtf8("\U0001F469\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
        const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
        const QString accented = QString::fromUtf8("e\u0301");
        const QString thumbs = QString::fromUtf8("\U0001F44D\U0001F3FD");
        QTest::newRow("empty") << "" << 0 << false;
        // Whitespace counts towards the total, but text holding only whitespace cannot be
        // submitted.
        QTest::newRow("spaces and newlines only") << "  \n\t \n" << 6 << false;
        QTest::newRow("a word") << "Great app" << 9 << true;
        // The limit is 5000 inclusive: 5000 may be sent and 5001 may not.
        QTest::newRow("5000 letters") << repeated("a", 5000) << 5000 << true;
        QTest::newRow("5001 letters") << repeated("a", 5001) << 5001 << false;
        // Leading and trailing spaces are counted too: 4999 letters plus two spaces make 5001,
        // over the limit.
        QTest::newRow("spaces count towards the limit") << " " + repeated("a", 4999) + " " << 5001 << false;
        // Each repeated unit counts as one character, so the count follows what a reader sees and
        // not UTF-16 code units.
        QTest::newRow("5000 family emoji") << repeated(family, 5000) << 5000 << true;
        QTest::newRow("5001 family emoji") << repeated(family, 5001) << 5001 << false;
        QTest::newRow("flags") << repeated(flag, 3) << 3 << true;
        QTest::newRow("combining accents") << repeated(accented, 5000) << 5000 << true;
        QTest::newRow("skin tones") << thumbs + " ok" << 4 << true;
        // A CR LF pair counts as one, so "a", the line break and "b" make 3.
        QTest::newRow("CRLF is one") << "a\r\nb" << 3 << true;
    }
    void feedbackLimit()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(bool, canSubmit);
        FeedbackForm form;
        // The form starts unable to submit, so canSubmitChanged fires once only for rows that end
        // submittable and never for the others.
        QSignalSpy submittable(&form, &FeedbackForm::canSubmitChanged);
        form.setText(text);
        QCOMPARE(form.characterCount(), count);
        QCOMPARE(form.counterText(), QString::number(count) + "/5000");
        QCOMPARE(form.isOverLimit(), count > 5000);
        QCOMPARE(form.canSubmit(), canSubmit);
        QCOMPARE(submittable.size(), canSubmit ? 1 : 0);
        // The placeholder shows only for truly empty text; whitespace hides it.
        QCOMPARE(form.showsPlaceholder(), text.isEmpty());
    }

    void feedbackStatusTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QString generic = "Something went wrong. Please try again.";
        const QString servers = "Our servers are having trouble. Please try again in a few minutes.";
        // Success codes and every code without its own text, such as 402, 404, 499 and 600, fall
        // back to the generic message.
        QTest::newRow("200") << 200 << generic;
        QTest::newRow("204") << 204 << generic;
        QTest::newRow("400") << 400 << "There was an issue with your feedback. Please check your message and try again.";
        QTest::newRow("401") << 401 << "Your session has expired. Please log out and log back in.";
        QTest::newRow("402") << 402 << generic;
        QTest::newRow("403") << 403 << "You don't have permission to submit feedback.";
        QTest::newRow("404") << 404 << generic;
        QTest::newRow("429") << 429 << "You're submitting feedback too quickly. Please wait a moment and try again.";
        QTest::newRow("499") << 499 << generic;
        // The whole 500–599 range shares the servers message, and 600 falls outside it.
        QTest::newRow("500") << 500 << servers;
        QTest::newRow("503") << 503 << servers;
        QTest::newRow("599") << 599 << servers;
        QTest::newRow("600") << 600 << generic;
    }
    void feedbackStatusTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QCOMPARE(FeedbackError::forStatus(status).description, message);
        // The error keeps the status it was made from as its code.
        QCOMPARE(FeedbackError::forStatus(status).code, status);
    }

    void feedbackCategories()
    {
        QStringList wire;
        for (const FeedbackTagInfo &info : feedbackTags())
            wire << info.wireValue;
        // The wire values come out in this fixed order.
        QCOMPARE(wire, QStringList({"feature-request", "bug-report", "compliment", "improvement", "question", "other"}));
        QCOMPARE(feedbackTagFromWireValue("bug-report"), std::optional<FeedbackTag>(FeedbackTag::bug));
        // Lookup by wire value is case-sensitive, so a capitalised name finds no tag.
        QCOMPARE(feedbackTagFromWireValue("Bug-Report"), std::nullopt);
        // A new form starts on the feature request tag, the first in the list.
        QCOMPARE(FeedbackForm().selectedTag(), FeedbackTag::featureRequest);
    }

    void feedbackReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QString>("id"); // of the record; empty: none
        const QByteArray record = R"({"id":"fb-1","userId":"u-1","category":"bug-report","message":"Hi","createdAt":"t","updatedAt":"t"})";
        // data and success may be missing or null, but timestamp is required, and success must be
        // a JSON boolean, not text.
        QTest::newRow("with the record") << R"({"success":true,"data":)" + record + R"(,"timestamp":"t"})" << true << "fb-1";
        QTest::newRow("data null") << QByteArray(R"({"success":true,"data":null,"timestamp":"t"})") << true << "";
        QTest::newRow("data absent") << QByteArray(R"({"success":false,"timestamp":"t"})") << true << "";
        QTest::newRow("no timestamp") << QByteArray(R"({"success":true,"data":null})") << false << "";
        QTest::newRow("record missing a key") << QByteArray(R"({"success":true,"data":{"id":"fb-1"},"timestamp":"t"})")
                                              << false << "";
        QTest::newRow("success as text") << QByteArray(R"({"success":"true","timestamp":"t"})") << false << "";
        QTest::newRow("not JSON") << QByteArray("<html>") << false << "";
    }
    void feedbackReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        QFETCH(QString, id);
        DecodingError error;
        const std::optional<FeedbackResponseDto> reply = FeedbackResponseDto::decode(body, &error);
        QCOMPARE(reply.has_value(), decodes);
        if (reply)
            QCOMPARE(reply->data ? reply->data->id : QString(), id);
        else
            QVERIFY(error.localizedDescription().startsWith("The data couldn’t be read"));
    }

    void keepOnTopTellsTheTruth_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("description");
        const QString floats = "Mini window always stays above other applications for best visibility";
        const QString cannot = "Not available on Wayland: the desktop decides which window stays on top";
        // The platform name decides keep-on-top: on under xcb, off with a Wayland explanation
        // under both Wayland names.
        QTest::newRow("X11") << "xcb" << true << floats;
        QTest::newRow("Wayland") << "wayland" << false << cannot;
        QTest::newRow("Wayland with EGL") << "wayland-egl" << false << cannot;
    }
    void keepOnTopTellsTheTruth()
    {
        QFETCH(QString, platform);
        QFETCH(bool, on);
        QFETCH(QString, description);
        MiniWindowSection section(platform);
        QCOMPARE(section.keepOnTop(), on);
        QCOMPARE(section.keepOnTopDescription(), description);
    }

    void miniWindowPreferences()
    {
        // Removing the key first recreates a fresh installation whatever earlier runs stored.
        QSettings().remove(UtilityWindowSettings::autoShowKey);
        MiniWindowSection section(QStringLiteral("xcb"));
        QVERIFY2(!section.autoShow(), "off on a fresh installation");
        QSignalSpy changed(&section, &MiniWindowSection::autoShowChanged);
        // Switching auto-show emits one change and writes true under autoShowKey, which a newly
        // built section then reads back.
        section.setAutoShow(true);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(QSettings().value(UtilityWindowSettings::autoShowKey), QVariant(true));
        QVERIFY(MiniWindowSection(QStringLiteral("xcb")).autoShow());
        section.setAutoShow(false);
        // Turning it off is seen by UtilityWindowSettings too, so section and settings share the
        // one stored value.
        QVERIFY(!UtilityWindowSettings::autoShow());

        QCOMPARE(MiniWindowSection::shortcutKeys(), QStringList({"Ctrl", "Shift", "U"}));
    }

    void storedPosition_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("valid");
        QTest::newRow("absent") << QVariant() << false;
        // A stored position is valid only as a map with finite numeric x and y; a missing key, a
        // non-map, text values (even numeric text) and infinity are all rejected.
        QTest::newRow("both numbers") << QVariant(QVariantMap{{"x", 1120.0}, {"y", 795.5}}) << true;
        QTest::newRow("lacks y") << QVariant(QVariantMap{{"x", 10.0}}) << false;
        QTest::newRow("not a map") << QVariant(QStringLiteral("10,20")) << false;
        QTest::newRow("y is text") << QVariant(QVariantMap{{"x", 10.0}, {"y", "top"}}) << false;
        QTest::newRow("numbers as text") << QVariant(QVariantMap{{"x", "10"}, {"y", "20"}}) << false;
        QTest::newRow("not finite") << QVariant(QVariantMap{{"x", qInf()}, {"y", 20.0}}) << false;
    }
    void storedPosition()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, valid);
        // Clearing the key first keeps an earlier row's value from leaking into this one.
        QSettings().remove(UtilityWindowSettings::positionKey);
        if (stored.isValid())
            QSettings().setValue(UtilityWindowSettings::positionKey, stored);
        QCOMPARE(UtilityWindowSettings::savedPosition().has_value(), valid);

        // Whatever was stored, a reset stores the place next to the screen's top-right corner.
        QVERIFY(QGuiApplication::primaryScreen());
        // A reset stores resetOrigin of the primary screen's available area, replacing both valid
        // and invalid stored values.
        MiniWindowSection(QStringLiteral("xcb")).resetPosition();
        QCOMPARE(UtilityWindowSettings::savedPosition(),
                 MiniWindowSection::resetOrigin(QGuiApplication::primaryScreen()->availableGeometry().toRectF()));
    }

    void resetOrigin_data()
    {
        QTest::addColumn<QRectF>("available");
        QTest::addColumn<QPointF>("origin");
        // The whole 450-wide bar on the screen, 20 from its right edge and 20 below its top.
        QTest::newRow("one screen") << QRectF(0, 0, 1440, 875) << QPointF(970, 20);
        // x is 1920 + 2560 − 450 − 20 = 4010 and y is 32 + 20 = 52, so the origin follows the
        // area's offset; the first row's 970 is 1440 − 450 − 20.
        QTest::newRow("below a top panel, second screen") << QRectF(1920, 32, 2560, 1408) << QPointF(4010, 52);
    }
    void resetOrigin()
    {
        QFETCH(QRectF, available);
        QFETCH(QPointF, origin);
        QCOMPARE(MiniWindowSection::resetOrigin(available), origin);
    }

    void positionRoundTrip()
    {
        // The fractional y must survive the round trip through QSettings unchanged.
        UtilityWindowSettings::savePosition(QPointF(1120, 795.5));
        QCOMPARE(UtilityWindowSettings::savedPosition(), std::optional<QPointF>(QPointF(1120, 795.5)));
        const QVariantMap stored = QSettings().value(UtilityWindowSettings::positionKey).toMap();
        // The position is stored as a map with exactly the keys x and y; QVariantMap keeps keys
        // sorted, so their order is fixed.
        QCOMPARE(stored.keys(), QStringList({"x", "y"}));
    }
};

// QTEST_MAIN creates the application object, which the screen lookups in storedPosition rely on.
QTEST_MAIN(SettingsPresentersTest)
#include "tst_settingspresenters.moc"
