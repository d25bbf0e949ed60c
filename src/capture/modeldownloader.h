#pragma once

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "capture/modeldownloaderror.h"

class Clock;
class QJSEngine;
class QNetworkAccessManager;
class QQmlEngine;

// The one process-wide keeper of the speech models: where their files live,
// whether one is on disk, and fetching one with a busy flag, a progress value
// and a status line for the screens.
//
// A download streams into a temporary file beside the model file, is checked
// with the speech engine's own loader, and only then replaces the model file;
// a failed transfer, a refused file or a download cut short by the process
// ending leaves the earlier file as it was and no partial file behind. Asking
// for a model that is already being fetched joins that download.
//
// Downloads that overlap (the first sign-in fetches two models) are shown as
// one: the status names every model under way, the progress follows the bytes
// of all of them, and the detail line gives those bytes and, once the totals
// are known and the rate can be judged, the time left.
//
// Lives on the main thread; every operation is called from there.
class ModelDownloader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY isDownloadingChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
    Q_PROPERTY(QString downloadStatus READ downloadStatus NOTIFY downloadStatusChanged)
    // "120.5 MB of 570.0 MB, about 2 min left" while downloading; empty otherwise.
    Q_PROPERTY(QString downloadDetail READ downloadDetail NOTIFY downloadDetailChanged)
    Q_PROPERTY(QString downloadError READ downloadError NOTIFY downloadErrorChanged)
    Q_PROPERTY(QString defaultModel READ defaultModel CONSTANT)

public:
    // Empty when the model file is in place and was checked.
    using Outcome = std::optional<ModelDownloadError>;
    // Answers whether the file at the path is a model the speech engine can use.
    // Runs on a worker thread.
    using ModelFileCheck = std::function<bool(const QString &path)>;

    explicit ModelDownloader(const QUrl &modelsBaseUrl, QObject *parent = nullptr);
    ~ModelDownloader() override;

    static ModelDownloader *shared();
    static ModelDownloader *create(QQmlEngine *, QJSEngine *);

    bool isDownloading() const { return m_isDownloading; }
    double downloadProgress() const { return m_downloadProgress; }
    QString downloadStatus() const { return m_downloadStatus; }
    QString downloadDetail() const { return m_downloadDetail; }
    // The failure text of the last run when it failed; empty once a new download starts.
    QString downloadError() const { return m_downloadError; }
    QString defaultModel() const { return QStringLiteral("base.en-q8"); }

    // The progress of the running download of the named model, 0 to 1;
    // negative when none runs. The published progress is that of every
    // download under way.
    double progressOf(const QString &name) const;

    // The bytes of the downloads that overlapped since the last time none ran:
    // received, and expected (the sizes the host announced, or the catalogue's
    // for a model whose size it did not).
    qint64 receivedBytes() const;
    qint64 expectedBytes() const;

    // The detail line: both byte counts, and the time left when it is known.
    static QString progressText(qint64 received, qint64 expected, std::optional<qint64> secondsLeft);
    // What is left at the rate so far; nothing until the sizes are all known
    // and a few seconds of transfer tell the rate.
    static std::optional<qint64> secondsLeft(qint64 received, qint64 expected, qint64 elapsedMs, bool sizesKnown);
    // "Now downloading model: base.en-q8..." or "Now downloading models: base.en-q8 and small.en...".
    static QString downloadingStatus(const QStringList &names);
    static constexpr qint64 minimumRateSampleMs = 2000;

    // The clock that times the downloads (the system's unless set).
    void setClock(std::shared_ptr<Clock> clock);

    // Model name to download address, for the whole catalogue.
    QHash<QString, QString> models() const { return m_models; }

    // The "WhisperModels" folder, created when missing; empty when there is none.
    QString getModelsDirectory();
    Q_INVOKABLE bool isModelDownloaded(const QString &name);
    // The model file's path when the file exists, else empty.
    QString getModelPath(const QString &name);

    // Fetches the model whether or not it is on disk and replaces the file.
    QFuture<Outcome> downloadModel(const QString &name);
    // Makes sure of the default model / of the named one; failures end up in
    // the published status, never in the future.
    QFuture<void> downloadDefaultModelIfNeeded();
    QFuture<void> downloadModelIfNeeded(const QString &name);

    Q_INVOKABLE static int approximateSizeMB(const QString &name);

    // The user's first Documents folder, or the one set below; empty when there is none.
    QString documentsFolder() const;
    void setDocumentsFolder(const QString &path);
    void setModelFileCheck(ModelFileCheck check);

    // Loads the file with the speech engine and frees it again.
    static bool speechEngineLoads(const QString &path);

Q_SIGNALS:
    void isDownloadingChanged();
    void downloadProgressChanged();
    void downloadStatusChanged();
    void downloadDetailChanged();
    void downloadErrorChanged();
    // A model file was put in place.
    void modelFileChanged(const QString &name);
    // The named model's download started, moved on or ended (progressOf).
    void modelProgressChanged(const QString &name);

private:
    struct Job;

    void startTransfer(Job *job);
    void onReadyRead(Job *job);
    void onTransferProgress(Job *job, qint64 received, qint64 total);
    void onTransferFinished(Job *job);
    void onCheckFinished(Job *job, bool loadable);
    void succeed(Job *job);
    void fail(Job *job, ModelDownloadError error, const QString &detail);
    // Takes the job out of the running ones and updates the published state:
    // the next running job, or lastProgress and lastStatus when none is left.
    std::unique_ptr<Job> finishJob(Job *job, double lastProgress, const QString &lastStatus);
    Job *jobFor(const QString &name) const;
    // Publishes the status, progress and detail of the downloads under way.
    void showRunningJobs();
    // A check, a model found on disk or a failure of one model: shown unless
    // downloads still run, which keep the screens on them (a status of
    // another model would stand beside their spinner until their next
    // progress, which a stalled connection never sends). A failure is in
    // downloadError all the same.
    void showOutcomeUnlessRunning(double progress, const QString &status);
    void showStatusUnlessRunning(const QString &status);
    void removeStalePartials(const QString &folder, const QString &name);

    void setIsDownloading(bool value);
    void setDownloadProgress(double value);
    void setDownloadStatus(const QString &value);
    void setDownloadDetail(const QString &value);
    void setDownloadError(const QString &value);

    QNetworkAccessManager *m_network;
    QHash<QString, QString> m_models;
    QString m_documentsOverride;
    ModelFileCheck m_check;
    std::vector<std::unique_ptr<Job>> m_jobs; // running downloads, oldest first
    std::shared_ptr<Clock> m_clock;
    // The downloads that overlapped since none ran: when the first began, and
    // the bytes of those that have already ended well.
    QDateTime m_runStart;
    qint64 m_runDoneBytes = 0;

    bool m_isDownloading = false;
    double m_downloadProgress = 0.0;
    QString m_downloadStatus = QStringLiteral("Ready");
    QString m_downloadDetail;
    QString m_downloadError;
};
