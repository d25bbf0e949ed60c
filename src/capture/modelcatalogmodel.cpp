/*
 * Lists the catalogue for QML, one row per entry, with roles for name, selection, presence on disk
 * and size. Presence is cached in m_present and re-read by refresh(), which runs on completion,
 * when the downloader changes and whenever the downloader reports a changed model file. Only rows
 * whose cached value changed send dataChanged, and presenceChanged fires only when the default
 * model's availability flips. The selection lives here, while the download state and error are
 * read live from the downloader; stateChanged asks QML to read those derived properties again.
 */
#include "capture/modelcatalogmodel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "capture/modelcatalog.h"
#include "platform/console.h"

ModelCatalogModel::ModelCatalogModel(QObject *parent) : QAbstractListModel(parent), m_downloader(ModelDownloader::shared())
{
    // Presence is first read in componentComplete(), once QML has set the properties.
    connectDownloader();
}

// Built from code rather than QML, so it counts as complete at once and reads presence
// immediately.
ModelCatalogModel::ModelCatalogModel(ModelDownloader *downloader, QObject *parent)
    : QAbstractListModel(parent), m_downloader(downloader), m_complete(true)
{
    connectDownloader();
    refresh();
}

int ModelCatalogModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : int(ModelCatalog::entries().size());
}

QVariant ModelCatalogModel::data(const QModelIndex &index, int role) const
{
    // A row past the end gives an empty QVariant.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ModelCatalog::Entry &entry = ModelCatalog::entries().at(index.row());
    switch (role) {
    case ModelNameRole:
    case Qt::DisplayRole:
        return entry.name;
    case IsSelectedRole:
        return entry.name == m_selected;
    case IsDownloadedRole:
        // value() gives false for a name not yet read, so every row shows as absent until the
        // first refresh.
        return m_present.value(entry.name);
    case EstimatedSizeRole:
        return entry.approximateSizeMB;
    case SizeTextRole:
        return sizeText(entry.approximateSizeMB);
    }
    return {};
}

QHash<int, QByteArray> ModelCatalogModel::roleNames() const
{
    return {
        {ModelNameRole, "modelName"},
        {IsSelectedRole, "isSelected"},
        {IsDownloadedRole, "isDownloaded"},
        {EstimatedSizeRole, "estimatedSize"},
        {SizeTextRole, "sizeText"},
    };
}

void ModelCatalogModel::componentComplete()
{
    m_complete = true;
    refresh();
}

void ModelCatalogModel::setDownloader(ModelDownloader *downloader)
{
    if (m_downloader == downloader)
        return;
    // Drops every connection from the old downloader to this model before wiring up the new one.
    if (m_downloader)
        m_downloader->disconnect(this);
    m_downloader = downloader;
    connectDownloader();
    Q_EMIT downloaderChanged();
    // Before componentComplete the refresh is left to it, so that QML has set every property
    // first.
    if (m_complete)
        refresh();
}

void ModelCatalogModel::connectDownloader()
{
    if (!m_downloader)
        return;
    connect(m_downloader, &ModelDownloader::isDownloadingChanged, this, &ModelCatalogModel::stateChanged);
    connect(m_downloader, &ModelDownloader::downloadErrorChanged, this, &ModelCatalogModel::stateChanged);
    // A file appearing or disappearing re-reads presence for all rows.
    connect(m_downloader, &ModelDownloader::modelFileChanged, this, &ModelCatalogModel::refresh);
}

void ModelCatalogModel::select(const QString &name)
{
    if (m_selected == name)
        return;
    const QString previous = m_selected;
    m_selected = name;
    const auto &entries = ModelCatalog::entries();
    // Only the rows of the old and new choice are redrawn: moving from tiny.en to small.en touches
    // two rows, while a first choice touches one, as the empty previous name matches no row.
    for (int row = 0; row < entries.size(); ++row) {
        if (entries[row].name == previous || entries[row].name == name)
            Q_EMIT dataChanged(index(row), index(row), {IsSelectedRole});
    }
    Q_EMIT selectedModelChanged();
    Q_EMIT stateChanged();
}

bool ModelCatalogModel::defaultModelAvailable() const
{
    // Read from the cache, so the answer is false until refresh() has run.
    return m_downloader && m_present.value(m_downloader->defaultModel());
}

QString ModelCatalogModel::availabilityText() const
{
    return defaultModelAvailable() ? QStringLiteral("Default model available") : QStringLiteral("No model available");
}

bool ModelCatalogModel::canDownloadSelected() const
{
    // Offered only for a chosen model that is not on disk, while no download is running.
    return m_downloader && !m_selected.isEmpty() && !m_downloader->isDownloading() && !m_present.value(m_selected);
}

bool ModelCatalogModel::canEnsureDefaultModel() const
{
    return m_downloader && !m_downloader->isDownloading();
}

bool ModelCatalogModel::showsDownload() const
{
    return m_downloader && m_downloader->isDownloading();
}

bool ModelCatalogModel::showsFailure() const
{
    // A failure shows only once the download has stopped and its error text is not empty.
    return m_downloader && !m_downloader->isDownloading() && !m_downloader->downloadError().isEmpty();
}

QString ModelCatalogModel::downloadConfirmation() const
{
    if (m_selected.isEmpty())
        return QString();
    // For small.en this gives "Download small.en model (~488MB)?".
    return QStringLiteral("Download ") + m_selected + QStringLiteral(" model (")
           + sizeText(ModelCatalog::approximateSizeMB(m_selected)) + QStringLiteral(")?");
}

QString ModelCatalogModel::sizeText(int megabytes)
{
    return QLatin1Char('~') + QString::number(megabytes) + QStringLiteral("MB");
}

void ModelCatalogModel::download(const QString &name)
{
    if (!m_downloader)
        return;
    // The download belongs to the downloader and outlives the screen, and so does its error line.
    m_downloader->downloadModel(name).then(m_downloader, [name](ModelDownloader::Outcome outcome) {
        if (outcome)
            Console::print(QStringLiteral("❌ Failed to download model ") + name + QStringLiteral(": ")
                           + ModelDownloadErrors::name(*outcome));
    });
}

void ModelCatalogModel::downloadSelected()
{
    if (!m_selected.isEmpty())
        download(m_selected);
}

void ModelCatalogModel::ensureDefaultModel()
{
    if (m_downloader)
        m_downloader->downloadDefaultModelIfNeeded();
}

void ModelCatalogModel::deleteModel(const QString &name)
{
    const QString folder = findModelsDirectory();
    if (folder.isEmpty()) {
        Console::print(QStringLiteral("❌ Could not locate WhisperModels directory"));
        return;
    }
    const QString failure = QStringLiteral("❌ Failed to delete model ") + name + QStringLiteral(": ");
    // Only catalogued model files are ours to remove.
    if (!ModelCatalog::contains(name)) {
        Console::print(failure + QStringLiteral("not a catalogued model"));
        return;
    }
    // The file is removed under its local name, which for quantised models is not the remote one.
    QFile file(QDir(folder).filePath(ModelCatalog::localFileName(name)));
    // A missing file fails here too and is reported with the file's error text; no refresh
    // follows.
    if (!file.remove()) {
        Console::print(failure + file.errorString());
        return;
    }
    Console::print(QStringLiteral("✅ Deleted model: ") + name);
    refresh();
}

QString ModelCatalogModel::findModelsDirectory() const
{
    const QString documents = m_downloader ? m_downloader->documentsFolder() : QString();
    return documents.isEmpty() ? QString() : QDir(documents).filePath(QStringLiteral("WhisperModels"));
}

void ModelCatalogModel::refresh()
{
    if (!m_downloader)
        return;
    // Read before the cache changes so that presenceChanged fires only when availability actually
    // flips.
    const bool wasAvailable = defaultModelAvailable();
    const auto &entries = ModelCatalog::entries();
    for (int row = 0; row < entries.size(); ++row) {
        const QString &name = entries[row].name;
        const bool present = m_downloader->isModelDownloaded(name);
        const auto known = m_present.constFind(name);
        // A row is redrawn only when its value is new or has changed; the first refresh redraws
        // every row.
        if (known != m_present.cend() && *known == present)
            continue;
        m_present.insert(name, present);
        Q_EMIT dataChanged(index(row), index(row), {IsDownloadedRole});
    }
    if (wasAvailable != defaultModelAvailable())
        Q_EMIT presenceChanged();
    // Emitted on every refresh, since the derived properties read the cache.
    Q_EMIT stateChanged();
}
