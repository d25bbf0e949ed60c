/*
 * Fetches speech-model files for the catalogue and publishes the busy flag, progress, status,
 * detail and error lines that the screens show. downloadModel creates a Job, adds it to m_jobs and
 * opens a hidden temporary file beside the target; startTransfer issues the GET request. Its
 * reply's signals drive onReadyRead, onTransferProgress and onTransferFinished. A finished
 * transfer is flushed and synced, then checked by m_check on the thread pool; onCheckFinished
 * renames it over the model file. succeed and fail both go through finishJob, which removes the
 * job and republishes the state before the job's promise finishes, so anyone waiting on the future
 * already sees the final state.
 */
#include "capture/modeldownloader.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJSEngine>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "capture/modelcatalog.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/endpoints.h"
#include "platform/processwide.h"
#include "whisper.h"

namespace {
// An idle transfer is given up after this long, as a dead server would otherwise
// keep the download (and the busy flag) forever.
constexpr int transferTimeoutMs = 60 * 1000;

// A future that is already finished, for failures found before any job exists; nothing is added to
// m_jobs and nothing is published.
QFuture<ModelDownloader::Outcome> finished(ModelDownloader::Outcome outcome)
{
    return QtFuture::makeReadyFuture(std::move(outcome));
}

int httpStatus(const QNetworkReply *reply)
{
    // Gives 0 when the reply carries no HTTP status, for example a non-HTTP answer or no headers
    // yet, because an invalid QVariant converts to 0.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

std::filesystem::path nativePath(const QString &path)
{
    // Converts with QFile's file-name encoding, so std::filesystem works on the same bytes that
    // QFile and QTemporaryFile use.
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}
} // namespace

// One running download, owned by m_jobs. Lambdas and slots hold a raw pointer to it, which stays
// valid until finishJob moves it out and the caller drops it.
struct ModelDownloader::Job {
    // The downloader; the destructor disconnects only this object's connections from the reply.
    QObject *owner = nullptr;
    QString name;
    QUrl url;
    QString destination;
    QPointer<QNetworkReply> reply;
    std::unique_ptr<QTemporaryFile> file; // removes the partial file unless it was moved into place
    std::unique_ptr<QFutureWatcher<bool>> check;
    QPromise<Outcome> promise;
    QFuture<Outcome> future;
    // The fraction last published for this model through progressOf; it never decreases.
    double shownProgress = 0.0;
    // When progress was last published, for the one-second throttle.
    QDateTime shownAt;
    qint64 received = 0;
    qint64 total = -1; // as the host announced it; unknown until it does
    // Set once the transfer has ended and the file check is running; this moves the name from the
    // downloading status to the verifying one.
    bool verifying = false;
    // Non-empty after a short write; later data is dropped and the finish turns into a failure.
    QString writeError;

    // The announced size, or the catalogue's until the host tells.
    qint64 expected() const
    {
        // With no announced size, 10 MB received and a catalogue size of 148 MB, this gives
        // 148,000,000. If 150,000,000 bytes have already arrived, it gives 150,000,000, so the
        // fraction never passes 1.
        return total > 0 ? total : std::max(qint64(ModelCatalog::approximateSizeMB(name)) * 1000 * 1000, received);
    }

    ~Job()
    {
        if (reply) {
            // Disconnecting first keeps the finished signal that abort emits from reaching
            // onTransferFinished with a job that is being destroyed.
            QObject::disconnect(reply, nullptr, owner, nullptr);
            reply->abort();
            reply->deleteLater();
        }
    }
};

// m_network is a child of this object; the file check defaults to loading the file with the speech
// engine, and the clock defaults to the system clock.
ModelDownloader::ModelDownloader(const QUrl &modelsBaseUrl, QObject *parent)
    : QObject(parent),
      m_network(new QNetworkAccessManager(this)),
      m_check(&ModelDownloader::speechEngineLoads),
      m_clock(std::make_shared<SystemClock>())
{
    // Each catalogue entry gets an address under "resolve/main/" of the base URL, stored fully
    // encoded; downloadModel parses it again in strict mode.
    for (const ModelCatalog::Entry &entry : ModelCatalog::entries()) {
        const QUrl address = Endpoints::join(modelsBaseUrl, QStringLiteral("resolve/main/") + entry.remoteFileName);
        m_models.insert(entry.name, address.toString(QUrl::FullyEncoded));
    }
}

// The body runs before ~QObject deletes the child network manager, so each reply is aborted while
// its manager still exists.
ModelDownloader::~ModelDownloader()
{
    // Before the network manager goes: each job aborts its reply and drops its partial file.
    m_jobs.clear();
}

ModelDownloader *ModelDownloader::shared()
{
    // Created on the first call, has no parent and is never deleted.
    static ModelDownloader *instance = new ModelDownloader(Endpoints::models());
    return instance;
}

ModelDownloader *ModelDownloader::create(QQmlEngine *, QJSEngine *)
{
    // The QML singleton is built from the same instance that shared() returns.
    return sharedForQml(*shared());
}

QString ModelDownloader::documentsFolder() const
{
    if (!m_documentsOverride.isEmpty())
        return m_documentsOverride;
    // value(0) gives an empty string when no Documents location is known.
    return QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
}

void ModelDownloader::setDocumentsFolder(const QString &path)
{
    m_documentsOverride = path;
}

void ModelDownloader::setModelFileCheck(ModelFileCheck check)
{
    m_check = std::move(check);
}

void ModelDownloader::setClock(std::shared_ptr<Clock> clock)
{
    // A null clock falls back to the system clock, so m_clock is never null.
    m_clock = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

bool ModelDownloader::speechEngineLoads(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // A null context means the file could not be loaded as a whisper model.
    whisper_context *context = whisper_init_from_file_with_params(native.constData(), whisper_context_default_params());
    if (!context)
        return false;
    // Only loadability matters, so the context is freed at once. This runs on a worker thread.
    whisper_free(context);
    return true;
}

int ModelDownloader::approximateSizeMB(const QString &name)
{
    return ModelCatalog::approximateSizeMB(name);
}

QString ModelDownloader::getModelsDirectory()
{
    const QString documents = documentsFolder();
    if (documents.isEmpty()) {
        Console::print(QStringLiteral("❌ Could not access documents directory"));
        return {};
    }
    const QString path = QDir(documents).filePath(QStringLiteral("WhisperModels"));
    if (QFileInfo::exists(path)) {
        Console::print(QStringLiteral("📁 Using existing WhisperModels directory at: ") + path);
        return path;
    }
    std::error_code error;
    // The error_code overload reports failure instead of throwing, and it also creates any missing
    // parent folders.
    std::filesystem::create_directories(nativePath(path), error);
    if (error) {
        Console::print(QStringLiteral("❌ Failed to create WhisperModels directory: ") + QString::fromStdString(error.message()));
        return {};
    }
    Console::print(QStringLiteral("📁 Created WhisperModels directory at: ") + path);
    return path;
}

bool ModelDownloader::isModelDownloaded(const QString &name)
{
    // True when the file exists; its content is not checked. Finding the folder may create it.
    return !getModelPath(name).isEmpty();
}

QString ModelDownloader::getModelPath(const QString &name)
{
    const QString folder = getModelsDirectory();
    if (folder.isEmpty())
        return {};
    const QString path = QDir(folder).filePath(ModelCatalog::localFileName(name));
    return QFileInfo::exists(path) ? path : QString();
}

QFuture<ModelDownloader::Outcome> ModelDownloader::downloadModel(const QString &name)
{
    // An unknown name fails as invalidURL, before any job or status change.
    const auto address = m_models.constFind(name);
    if (address == m_models.cend())
        return finished(ModelDownloadError::invalidURL);
    // Strict parsing rejects malformed characters, and a relative address could not be fetched.
    const QUrl url(*address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return finished(ModelDownloadError::invalidURL);
    const QString folder = getModelsDirectory();
    if (folder.isEmpty())
        return finished(ModelDownloadError::fileSystemError);

    // Two transfers into one destination would race; the later caller waits for the first.
    if (Job *running = jobFor(name)) {
        Console::print(QStringLiteral("⏳ Waiting for the running download of model: ") + name);
        return running->future;
    }

    auto owned = std::make_unique<Job>();
    Job *job = owned.get();
    job->owner = this;
    job->name = name;
    job->url = url;
    job->destination = QDir(folder).filePath(ModelCatalog::localFileName(name));
    // The future is taken before start() so that joined callers and the caller here share one
    // future that is already running.
    job->future = job->promise.future();
    job->promise.start();
    job->shownAt = m_clock->now();
    // The first job of a run resets the run's start time and finished bytes; jobs that start while
    // others run join the same totals.
    if (m_jobs.empty()) {
        m_runStart = job->shownAt;
        m_runDoneBytes = 0;
    }
    // The job must be in m_jobs before anything can call fail, because finishJob looks it up
    // there.
    m_jobs.push_back(std::move(owned));
    const QFuture<Outcome> future = job->future;

    setIsDownloading(true);
    showRunningJobs();
    // A new download clears the previous failure text.
    setDownloadError({});
    Q_EMIT modelProgressChanged(name);

    Console::print(QStringLiteral("📥 Downloading Whisper model: ") + name);
    Console::print(QStringLiteral("📍 From: ") + *address);
    Console::print(QStringLiteral("💾 To: ") + job->destination);

    // Safe for a running job: a second download of this name would have joined above, and this
    // job's own file does not exist yet.
    removeStalePartials(folder, name);
    // XXXXXX becomes unique characters, and the leading dot hides the file. The name matches
    // removeStalePartials' pattern, and autoRemove deletes the file when the job drops it.
    job->file = std::make_unique<QTemporaryFile>(
        QDir(folder).filePath(QLatin1Char('.') + ModelCatalog::localFileName(name) + QStringLiteral(".XXXXXX.part")));
    // fail has already finished the future when it is returned here.
    if (!job->file->open()) {
        fail(job, ModelDownloadError::downloadFailed,
             QStringLiteral("cannot create a temporary file in ") + folder + QStringLiteral(": ") + job->file->errorString());
        return future;
    }
    startTransfer(job);
    return future;
}

void ModelDownloader::startTransfer(Job *job)
{
    QNetworkRequest request(job->url);
    request.setTransferTimeout(transferTimeoutMs);
    QNetworkReply *reply = m_network->get(request);
    job->reply = reply;
    // Raw job pointers are safe here: the job's destructor cuts these connections before aborting,
    // and finishJob runs only from these handlers or from the check.
    connect(reply, &QNetworkReply::readyRead, this, [this, job] { onReadyRead(job); });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, job](qint64 received, qint64 total) { onTransferProgress(job, received, total); });
    connect(reply, &QNetworkReply::finished, this, [this, job] { onTransferFinished(job); });
}

void ModelDownloader::onReadyRead(Job *job)
{
    // The buffer is drained even when its data is discarded, so refused bodies don't pile up in
    // memory.
    const QByteArray data = job->reply->readAll();
    // The body of a refused answer (an error page) is never stored.
    if (httpStatus(job->reply) != 200 || !job->writeError.isEmpty())
        return;
    // A short write records the error, and the abort below ends the job through
    // onTransferFinished.
    if (job->file->write(data) != data.size()) {
        job->writeError = job->file->errorString();
        job->reply->abort(); // finishes the job; it is gone after this line
    }
}

void ModelDownloader::onTransferProgress(Job *job, qint64 received, qint64 total)
{
    // Progress of a non-200 answer would count error-page bytes as model bytes.
    if (httpStatus(job->reply) != 200)
        return;
    job->received = received;
    // Zero or negative means the total is unknown, so an earlier announced size is kept.
    if (total > 0)
        job->total = total;
    // 1.0 means "ready", which only the checked file in place is.
    const double fraction = std::min(double(received) / double(job->expected()), 0.99);
    // Each whole percent, and at least every second on a slow line, so the
    // bytes and the time left keep moving.
    const QDateTime now = m_clock->now();
    // With 0.50 shown, 0.505 after 400 ms is skipped; the same value after 1000 ms is published.
    if (fraction < job->shownProgress + 0.01 && job->shownAt.msecsTo(now) < 1000)
        return;
    // When the announced total replaces a smaller catalogue size, the fraction can drop; max keeps
    // progressOf from moving back.
    job->shownProgress = std::max(job->shownProgress, fraction);
    job->shownAt = now;
    showRunningJobs();
    Q_EMIT modelProgressChanged(job->name);
}

void ModelDownloader::onTransferFinished(Job *job)
{
    QNetworkReply *reply = job->reply;
    const int status = httpStatus(reply);
    // The last chunk may not have been read through readyRead yet.
    if (job->writeError.isEmpty() && reply->error() == QNetworkReply::NoError && status == 200)
        onReadyRead(job);
    if (!job->writeError.isEmpty()) {
        fail(job, ModelDownloadError::downloadFailed,
             QStringLiteral("cannot write ") + job->file->fileName() + QStringLiteral(": ") + job->writeError);
        return;
    }
    // Checks run in this order: write error, HTTP error status, network error, then status 0 with
    // no error, meaning the answer was not HTTP. A 404 reports its status; a timeout with status 0
    // reports errorString.
    if (status != 200 && status != 0) {
        fail(job, ModelDownloadError::downloadFailed, QStringLiteral("HTTP status %1 from %2").arg(status).arg(job->url.toString()));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(job, ModelDownloadError::downloadFailed, reply->errorString());
        return;
    }
    if (status != 200) {
        fail(job, ModelDownloadError::downloadFailed, QStringLiteral("not an HTTP answer from ") + job->url.toString());
        return;
    }
    // Qt's buffer is flushed and the data synced to disk before the rename puts the file in place
    // of the model.
    if (!job->file->flush() || ::fsync(job->file->handle()) != 0) {
        fail(job, ModelDownloadError::downloadFailed,
             QStringLiteral("cannot write ") + job->file->fileName() + QStringLiteral(": ") + job->file->errorString());
        return;
    }
    // The file is closed before the check reads it; the temporary file keeps its name, and its
    // file, until autoRemove applies.
    job->file->close();
    // Progress signals can lag behind the data; the real size becomes the total so that expected()
    // and sizesKnown agree with the file.
    job->received = std::max(job->received, job->file->size());
    job->total = job->received;
    job->verifying = true;
    showRunningJobs();

    // Loading a model takes a while and all of its memory: off the main thread.
    auto result = std::make_shared<QPromise<bool>>();
    result->start();
    job->check = std::make_unique<QFutureWatcher<bool>>();
    QFutureWatcher<bool> *watcher = job->check.get();
    // The watcher belongs to the job. A future that finishes without a result counts as not
    // loadable.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, job, watcher] {
        onCheckFinished(job, watcher->future().resultCount() > 0 && watcher->result());
    });
    watcher->setFuture(result->future());
    // The check and path are copied, so a later setModelFileCheck doesn't affect a check that is
    // running. A null check accepts the file.
    QThreadPool::globalInstance()->start([result, check = m_check, path = job->file->fileName()] {
        result->addResult(check ? check(path) : true);
        result->finish();
    });
}

void ModelDownloader::onCheckFinished(Job *job, bool loadable)
{
    // fail drops the job's temporary file, which deletes the refused download.
    if (!loadable) {
        fail(job, ModelDownloadError::invalidModelFile,
             QStringLiteral("the file from ") + job->url.toString()
                 + QStringLiteral(" is not a whisper model the speech engine can load; it was deleted"));
        return;
    }
    // rename(2) replaces the old file in one step: a reader sees the old model or the new one.
    std::error_code error;
    std::filesystem::rename(nativePath(job->file->fileName()), nativePath(job->destination), error);
    if (error) {
        fail(job, ModelDownloadError::downloadFailed,
             QStringLiteral("cannot move the download to ") + job->destination + QStringLiteral(": ")
                 + QString::fromStdString(error.message()));
        return;
    }
    // The file was renamed, so dropping the job must not try to remove it.
    job->file->setAutoRemove(false);
    succeed(job);
}

void ModelDownloader::succeed(Job *job)
{
    // Counted before finishJob removes the job, so the run's totals keep these bytes.
    m_runDoneBytes += job->received;
    // State is republished before the signal and the promise, so listeners see the final state.
    std::unique_ptr<Job> done = finishJob(job, 1.0, QStringLiteral("✅ Model ready"));
    Console::print(QStringLiteral("✅ Model downloaded successfully: ") + done->destination);
    Q_EMIT modelFileChanged(done->name);
    // An empty Outcome means success.
    done->promise.addResult(Outcome{});
    done->promise.finish();
}

void ModelDownloader::fail(Job *job, ModelDownloadError error, const QString &detail)
{
    const QString status = QStringLiteral("❌ Download failed: ") + ModelDownloadErrors::description(error);
    std::unique_ptr<Job> done = finishJob(job, 0.0, status);
    // Set after finishJob so that the republished state keeps this error.
    setDownloadError(status);
    Console::print(QStringLiteral("❌ Model download failed: ") + detail);
    done->promise.addResult(Outcome(error));
    done->promise.finish();
}

std::unique_ptr<ModelDownloader::Job> ModelDownloader::finishJob(Job *job, double lastProgress,
                                                                 const QString &lastStatus)
{
    // Every caller passes a job that is still in m_jobs.
    auto it = std::find_if(m_jobs.begin(), m_jobs.end(), [job](const auto &owned) { return owned.get() == job; });
    std::unique_ptr<Job> done = std::move(*it);
    m_jobs.erase(it);
    // A failed job's partial file goes before anyone hears of the end; a
    // finished one was moved into place and is left alone.
    done->file.reset();
    setIsDownloading(!m_jobs.empty());
    Q_EMIT modelProgressChanged(done->name);
    // The last one to end leaves its outcome.
    if (m_jobs.empty()) {
        // 1.0 after a success and 0.0 after a failure, passed in through lastProgress.
        setDownloadProgress(lastProgress);
        setDownloadStatus(lastStatus);
        setDownloadDetail(QString());
    } else {
        showRunningJobs();
    }
    // The caller keeps the job alive until its promise is finished.
    return done;
}

double ModelDownloader::progressOf(const QString &name) const
{
    const Job *job = jobFor(name);
    return job ? job->shownProgress : -1.0;
}

ModelDownloader::Job *ModelDownloader::jobFor(const QString &name) const
{
    // There is at most one job per name, because downloadModel joins a running one.
    for (const auto &job : m_jobs) {
        if (job->name == name)
            return job.get();
    }
    return nullptr;
}

qint64 ModelDownloader::receivedBytes() const
{
    // One job that ended with 148,000,000 bytes plus one at 20,000,000 gives 168,000,000.
    qint64 bytes = m_runDoneBytes;
    for (const auto &job : m_jobs)
        bytes += job->received;
    return bytes;
}

qint64 ModelDownloader::expectedBytes() const
{
    qint64 bytes = m_runDoneBytes;
    for (const auto &job : m_jobs)
        bytes += job->expected();
    return bytes;
}

void ModelDownloader::showRunningJobs()
{
    QStringList transferring;
    QStringList verifying;
    bool sizesKnown = true;
    for (const auto &job : m_jobs) {
        (job->verifying ? verifying : transferring) << job->name;
        sizesKnown = sizesKnown && job->total > 0;
    }
    setDownloadStatus(!transferring.isEmpty() ? downloadingStatus(transferring)
                                              : QStringLiteral("Verifying model: ") + verifying.join(QStringLiteral(", "))
                                                    + QStringLiteral("..."));
    const qint64 received = receivedBytes();
    const qint64 expected = expectedBytes();
    // Held below 1.0, as in onTransferProgress; with no expected bytes it shows 0.
    setDownloadProgress(expected > 0 ? std::min(double(received) / double(expected), 0.99) : 0.0);
    const qint64 elapsed = m_runStart.msecsTo(m_clock->now());
    setDownloadDetail(progressText(received, expected, secondsLeft(received, expected, elapsed, sizesKnown)));
}

QString ModelDownloader::downloadingStatus(const QStringList &names)
{
    // Three names give "a, b and c".
    if (names.size() == 1)
        return QStringLiteral("Now downloading model: ") + names.first() + QStringLiteral("...");
    return QStringLiteral("Now downloading models: ") + names.mid(0, names.size() - 1).join(QStringLiteral(", "))
           + QStringLiteral(" and ") + names.last() + QStringLiteral("...");
}

std::optional<qint64> ModelDownloader::secondsLeft(qint64 received, qint64 expected, qint64 elapsedMs, bool sizesKnown)
{
    // No estimate without known sizes, received bytes, a sane total, or at least
    // minimumRateSampleMs of data.
    if (!sizesKnown || received <= 0 || expected < received || elapsedMs < minimumRateSampleMs)
        return std::nullopt;
    const double bytesPerMs = double(received) / double(elapsedMs);
    // 20,000,000 bytes in 10,000 ms is 2000 bytes per ms; with 140,000,000 expected, 120,000,000
    // bytes are left, which is 60 s.
    return qint64(std::ceil(double(expected - received) / bytesPerMs / 1000.0));
}

QString ModelDownloader::progressText(qint64 received, qint64 expected, std::optional<qint64> secondsLeft)
{
    // Decimal megabytes with one decimal place: 120,500,000 gives "120.5".
    const auto megabytes = [](qint64 bytes) { return QString::number(double(bytes) / 1e6, 'f', 1); };
    QString text = megabytes(received) + QStringLiteral(" MB of ") + megabytes(expected) + QStringLiteral(" MB");
    if (!secondsLeft)
        return text;
    // At least one second, so "0 s" is never shown.
    const qint64 left = std::max<qint64>(*secondsLeft, 1);
    if (left < 60)
        return text + QStringLiteral(", about %1 s left").arg(left);
    // Rounds up: 61 s gives 2 min, and 3600 s gives "1 h 0 min".
    const qint64 minutes = (left + 59) / 60;
    if (minutes < 60)
        return text + QStringLiteral(", about %1 min left").arg(minutes);
    return text + QStringLiteral(", about %1 h %2 min left").arg(minutes / 60).arg(minutes % 60);
}

void ModelDownloader::removeStalePartials(const QString &folder, const QString &name)
{
    // Left by a process that ended during a download of this model.
    QDir dir(folder);
    // Hidden is needed because the names start with a dot.
    const QStringList partials = dir.entryList({QLatin1Char('.') + ModelCatalog::localFileName(name) + QStringLiteral(".*.part")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &partial : partials)
        dir.remove(partial);
}

QFuture<void> ModelDownloader::downloadDefaultModelIfNeeded()
{
    const QString name = defaultModel();
    Console::print(QStringLiteral("🔍 Checking for default model: ") + name);
    showStatusUnlessRunning(QStringLiteral("Checking for existing model..."));
    if (isModelDownloaded(name)) {
        Console::print(QStringLiteral("✅ Default model already exists at path"));
        showOutcomeUnlessRunning(1.0, QStringLiteral("✅ Setting up"));
        return QtFuture::makeReadyFuture();
    }
    Console::print(QStringLiteral("📥 Default model not found, downloading..."));
    // The continuation runs on this object's thread. On success, succeed has already published the
    // outcome; a failure's status is shown only when no download runs, but the error is always
    // set.
    return downloadModel(name).then(this, [this](Outcome outcome) {
        if (!outcome) {
            Console::print(QStringLiteral("✅ Default model download completed successfully"));
            return;
        }
        Console::print(QStringLiteral("❌ Failed to download default model: ") + ModelDownloadErrors::name(*outcome));
        const QString status = QStringLiteral("❌ Failed to download default model: ") + ModelDownloadErrors::description(*outcome);
        showStatusUnlessRunning(status);
        setDownloadError(status);
    });
}

QFuture<void> ModelDownloader::downloadModelIfNeeded(const QString &name)
{
    Console::print(QStringLiteral("🔍 Checking for model: ") + name);
    showStatusUnlessRunning(QStringLiteral("Checking for ") + name + QStringLiteral(" model..."));
    if (isModelDownloaded(name)) {
        Console::print(QStringLiteral("✅ Model '") + name + QStringLiteral("' already exists."));
        showOutcomeUnlessRunning(1.0, QStringLiteral("✅ Model ready"));
        return QtFuture::makeReadyFuture();
    }
    Console::print(QStringLiteral("📥 Model '") + name + QStringLiteral("' not found, downloading..."));
    // Works like the default-model path above, with the model's name in the status and the error.
    return downloadModel(name).then(this, [this, name](Outcome outcome) {
        if (!outcome) {
            Console::print(QStringLiteral("✅ Model '") + name + QStringLiteral("' download completed successfully"));
            return;
        }
        Console::print(QStringLiteral("❌ Failed to download '") + name + QStringLiteral("' model: ")
                       + ModelDownloadErrors::name(*outcome));
        const QString status = QStringLiteral("❌ Failed to download ") + name + QStringLiteral(": ")
                               + ModelDownloadErrors::description(*outcome);
        showStatusUnlessRunning(status);
        setDownloadError(status);
    });
}

void ModelDownloader::setIsDownloading(bool value)
{
    if (m_isDownloading == value)
        return;
    m_isDownloading = value;
    Q_EMIT isDownloadingChanged();
}

void ModelDownloader::setDownloadProgress(double value)
{
    // Adding 1.0 to both values lets qFuzzyCompare work when one of them is 0.
    if (qFuzzyCompare(m_downloadProgress + 1.0, value + 1.0))
        return;
    m_downloadProgress = value;
    Q_EMIT downloadProgressChanged();
}

void ModelDownloader::setDownloadStatus(const QString &value)
{
    if (m_downloadStatus == value)
        return;
    m_downloadStatus = value;
    Q_EMIT downloadStatusChanged();
}

void ModelDownloader::setDownloadDetail(const QString &value)
{
    if (m_downloadDetail == value)
        return;
    m_downloadDetail = value;
    Q_EMIT downloadDetailChanged();
}

void ModelDownloader::showOutcomeUnlessRunning(double progress, const QString &status)
{
    // Running downloads keep their own status, busy flag and progress.
    if (!m_jobs.empty())
        return;
    setDownloadStatus(status);
    setIsDownloading(false);
    setDownloadProgress(progress);
}

void ModelDownloader::showStatusUnlessRunning(const QString &status)
{
    if (m_jobs.empty())
        setDownloadStatus(status);
}

void ModelDownloader::setDownloadError(const QString &value)
{
    // Signals are emitted only for real changes, as in the other setters.
    if (m_downloadError == value)
        return;
    m_downloadError = value;
    Q_EMIT downloadErrorChanged();
}
