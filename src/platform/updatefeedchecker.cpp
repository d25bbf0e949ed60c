/*
 * Fetches an appcast-style RSS feed, picks its highest versioned item and compares it with the
 * running version. The result is kept as a report (outcome, title, text, version, link) that the
 * UI reads through properties. start must be called once before checkForUpdates does anything.
 * m_canCheck also serves as an idle flag: it is cleared while a request runs and set again when
 * the reply ends, so only one request runs at a time. Links are opened only through the UrlOpener,
 * and only http or https addresses with a host.
 */
#include "platform/updatefeedchecker.h"

#include "platform/console.h"
#include "platform/urlopener.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QXmlStreamReader>

namespace {
const QString sparkleNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");
constexpr int feedTimeoutMs = 30000;

// Requiring a host rejects addresses such as "https:foo" as well as file and custom schemes.
bool isWebLink(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

// Falls back to a fixed name when the application has none set.
QString appName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Lumenquay") : name;
}
} // namespace

// Uses the process-wide desktop opener until setUrlOpener replaces it.
UpdateFeedChecker::UpdateFeedChecker(const QUrl &feedUrl, const QString &currentVersion, QObject *parent)
    : QObject(parent), m_feedUrl(feedUrl), m_currentVersion(currentVersion),
      m_network(new QNetworkAccessManager(this)), m_opener(&UrlOpener::desktop())
{
}

UpdateFeedChecker::~UpdateFeedChecker() = default;

// Later calls repeat the first answer. An unusable address leaves m_canCheck false for good,
// because m_started is already set.
bool UpdateFeedChecker::start()
{
    if (m_started)
        return m_canCheck;
    m_started = true;
    if (!isWebLink(m_feedUrl)) {
        Console::print(QStringLiteral("❌ [UpdateManager] The update feed address is not usable: %1")
                           .arg(m_feedUrl.toString()));
        return false;
    }
    setCanCheck(true);
    return true;
}

void UpdateFeedChecker::setCanCheck(bool can)
{
    if (can == m_canCheck)
        return;
    m_canCheck = can;
    Q_EMIT canCheckForUpdatesChanged();
}

// Returns silently before start, after a failed start, or while a check is still running.
void UpdateFeedChecker::checkForUpdates()
{
    if (!m_canCheck)
        return;
    setCanCheck(false);
    QNetworkRequest request(m_feedUrl);
    // When the transfer stalls for 30 s, the reply finishes with an error and is reported as a
    // failure.
    request.setTransferTimeout(feedTimeoutMs);
    // Always goes to the network, so a cached copy of an older feed is never compared.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFeedFinished(reply); });
}

void UpdateFeedChecker::onFeedFinished(QNetworkReply *reply)
{
    // Deferred deletion keeps the reply readable for the rest of this function.
    reply->deleteLater();
    // The status is 0 when no HTTP response arrived, and then the network error text is logged
    // instead.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString failedTitle = QStringLiteral("Update Error!");
    const QString failedText = QStringLiteral("An error occurred in retrieving update information. Please try again later.");

    // Any status outside 2xx fails. Example: 304 and 404 both end up here.
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
        const QString why = status ? QStringLiteral("HTTP %1").arg(status) : reply->errorString();
        Console::print(QStringLiteral("❌ [UpdateManager] Update check failed: %1").arg(why));
        report(Outcome::Failed, failedTitle, failedText);
    } else {
        const ParseResult parsed = parseFeed(reply->readAll());
        if (!parsed.ok) {
            Console::print(QStringLiteral("❌ [UpdateManager] The update feed could not be read: %1").arg(parsed.error));
            report(Outcome::Failed, failedTitle, failedText);
        } else if (parsed.newest && compareVersions(parsed.newest->version, m_currentVersion) > 0) {
            report(Outcome::UpdateAvailable, QStringLiteral("A new version of %1 is available!").arg(appName()),
                   QStringLiteral("%1 %2 is now available—you have %3.")
                       .arg(appName(), parsed.newest->version, m_currentVersion),
                   parsed.newest->version, parsed.newest->link);
        } else {
            report(Outcome::UpToDate, QStringLiteral("You’re up to date!"),
                   QStringLiteral("%1 %2 is currently the newest version available.").arg(appName(), m_currentVersion));
        }
    }
    // Checking is re-enabled even after a failure, and checkFinished fires only after the report
    // is set.
    setCanCheck(true);
    Q_EMIT checkFinished();
}

// Every field is overwritten, so outcomes other than UpdateAvailable clear the version and the
// link.
void UpdateFeedChecker::report(Outcome outcome, const QString &title, const QString &text, const QString &version,
                               const QUrl &link)
{
    m_outcome = outcome;
    m_title = title;
    m_text = text;
    m_availableVersion = version;
    m_link = link;
    Q_EMIT reportChanged();
}

bool UpdateFeedChecker::canOpenDownloadLink() const
{
    return m_outcome == Outcome::UpdateAvailable && isWebLink(m_link);
}

bool UpdateFeedChecker::openDownloadLink()
{
    if (!canOpenDownloadLink())
        return false;
    // Returns whatever the opener reports about starting the browser.
    return m_opener->openUrl(m_link);
}

void UpdateFeedChecker::dismissReport()
{
    // Avoids a reportChanged when there is no report to clear.
    if (m_outcome == Outcome::None)
        return;
    report(Outcome::None, {}, {});
}

int UpdateFeedChecker::compareVersions(const QString &a, const QString &b)
{
    // fromString keeps only the leading numeric segments ("1.3-beta" becomes 1.3). The result is
    // negative, zero or positive.
    return QVersionNumber::compare(QVersionNumber::fromString(a.trimmed()), QVersionNumber::fromString(b.trimmed()));
}

// Reads the feed as a stream. Each item's fields are collected while it is open and judged at its
// end tag. An XML error discards any result, and a missing channel fails the parse.
UpdateFeedChecker::ParseResult UpdateFeedChecker::parseFeed(const QByteArray &xml)
{
    ParseResult result;
    QXmlStreamReader reader(xml);
    bool sawChannel = false;

    struct Item {
        QString shortVersion, version;
        QUrl link, enclosure;
    } item;
    bool inItem = false;

    auto finishItem = [&] {
        // The short version string wins over the build version when both are present.
        const QString version = item.shortVersion.isEmpty() ? item.version : item.shortVersion;
        // Skips items whose version has no numeric prefix.
        if (version.isEmpty() || QVersionNumber::fromString(version).isNull())
            return;
        // A download page is preferred; the enclosure is only a fallback. Only
        // web addresses are ever handed to the browser.
        QUrl link = isWebLink(item.link) ? item.link : (isWebLink(item.enclosure) ? item.enclosure : QUrl());
        // Keeps the highest version; among equal versions, the first item seen wins.
        if (!result.newest || compareVersions(version, result.newest->version) > 0)
            result.newest = FeedItem{version, link};
    };

    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            // The namespace separates sparkle:version and sparkle:shortVersionString from plain
            // elements with the same local names.
            const bool sparkle = reader.namespaceUri() == sparkleNamespace;
            if (name == QLatin1String("channel") && !sparkle) {
                sawChannel = true;
            } else if (name == QLatin1String("item") && !sparkle) {
                inItem = true;
                item = {};
            } else if (inItem && name == QLatin1String("link") && !sparkle) {
                item.link = QUrl(reader.readElementText().trimmed());
            } else if (inItem && sparkle && name == QLatin1String("shortVersionString")) {
                item.shortVersion = reader.readElementText().trimmed();
            } else if (inItem && sparkle && name == QLatin1String("version")) {
                item.version = reader.readElementText().trimmed();
            } else if (inItem && name == QLatin1String("enclosure")) {
                const auto attributes = reader.attributes();
                item.enclosure = QUrl(attributes.value(QLatin1String("url")).toString().trimmed());
                if (item.shortVersion.isEmpty())
                    item.shortVersion = attributes.value(sparkleNamespace, QLatin1String("shortVersionString")).toString().trimmed();
                if (item.version.isEmpty())
                    item.version = attributes.value(sparkleNamespace, QLatin1String("version")).toString().trimmed();
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("item") && inItem) {
            // An item counts only once its end tag is reached.
            inItem = false;
            finishItem();
        }
    }
    if (reader.hasError()) {
        result.error = QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
        // A partly read feed must not yield a version.
        result.newest.reset();
        return result;
    }
    // A well-formed document without a channel is not taken as a feed.
    if (!sawChannel) {
        result.error = QStringLiteral("no channel in the feed");
        return result;
    }
    result.ok = true;
    return result;
}
