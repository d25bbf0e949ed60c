#pragma once

#include <QObject>
#include <QUrl>
#include <QVersionNumber>
#include <optional>
#include <QtQml/qqmlregistration.h>

class QNetworkAccessManager;
class QNetworkReply;
class UrlOpener;

// Checks an appcast-style update feed (RSS 2.0 items carrying
// sparkle:shortVersionString / sparkle:version, on the item or its enclosure)
// against the running version, and keeps the outcome of the last check for the
// window to report. It never downloads or runs anything: a newer version is
// reported with its page, which the user may open in the browser.
class UpdateFeedChecker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The update checker belongs to UpdateManager")
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(Outcome outcome READ outcome NOTIFY reportChanged)
    Q_PROPERTY(QString reportTitle READ reportTitle NOTIFY reportChanged)
    Q_PROPERTY(QString reportText READ reportText NOTIFY reportChanged)
    Q_PROPERTY(QString availableVersion READ availableVersion NOTIFY reportChanged)
    Q_PROPERTY(QUrl downloadLink READ downloadLink NOTIFY reportChanged)
    Q_PROPERTY(bool hasReport READ hasReport NOTIFY reportChanged)
    Q_PROPERTY(bool canOpenDownloadLink READ canOpenDownloadLink NOTIFY reportChanged)

public:
    enum class Outcome { None, UpToDate, UpdateAvailable, Failed };
    Q_ENUM(Outcome)

    struct FeedItem {
        QString version; // what users see ("0.2.0")
        QUrl link;       // the page to download it from
    };
    struct ParseResult {
        bool ok = false;
        QString error;
        std::optional<FeedItem> newest; // none for a feed without versioned items
    };

    UpdateFeedChecker(const QUrl &feedUrl, const QString &currentVersion, QObject *parent = nullptr);
    ~UpdateFeedChecker() override;

    void setUrlOpener(UrlOpener *opener) { m_opener = opener; }

    // Makes the checker ready; false (and never ready) when the feed address is unusable.
    bool start();

    bool canCheckForUpdates() const { return m_canCheck; }
    Outcome outcome() const { return m_outcome; }
    QString reportTitle() const { return m_title; }
    QString reportText() const { return m_text; }
    QString availableVersion() const { return m_availableVersion; }
    QUrl downloadLink() const { return m_link; }
    bool hasReport() const { return m_outcome != Outcome::None; }
    bool canOpenDownloadLink() const;

    Q_INVOKABLE void checkForUpdates();
    // Opens the newer version's page in the browser; false when there is none.
    Q_INVOKABLE bool openDownloadLink();
    Q_INVOKABLE void dismissReport();

    static ParseResult parseFeed(const QByteArray &xml);
    // "1.2.10" > "1.2.9"; a suffix ("1.3-beta") is ignored.
    static int compareVersions(const QString &a, const QString &b);

Q_SIGNALS:
    void canCheckForUpdatesChanged();
    void reportChanged();
    void checkFinished();

private:
    void setCanCheck(bool can);
    void onFeedFinished(QNetworkReply *reply);
    void report(Outcome outcome, const QString &title, const QString &text,
                const QString &version = {}, const QUrl &link = {});

    QUrl m_feedUrl;
    QString m_currentVersion;
    QNetworkAccessManager *m_network;
    UrlOpener *m_opener;
    bool m_started = false;
    bool m_canCheck = false;
    Outcome m_outcome = Outcome::None;
    QString m_title;
    QString m_text;
    QString m_availableVersion;
    QUrl m_link;
};
