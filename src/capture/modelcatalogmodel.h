#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include "capture/modeldownloader.h"

// What the speech-model screen shows and does: one row per catalogued model
// (selected, on disk, approximate size), the selection, the enabled states of
// its buttons, and the actions, deletion included, which the downloader does
// not offer.
//
// Presence is read from the disk when the screen opens, when a model file was
// put in place and after a deletion.
class ModelCatalogModel : public QAbstractListModel, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ModelDownloader *downloader READ downloader WRITE setDownloader NOTIFY downloaderChanged)
    Q_PROPERTY(QString selectedModel READ selectedModel WRITE select NOTIFY selectedModelChanged)
    Q_PROPERTY(bool defaultModelAvailable READ defaultModelAvailable NOTIFY presenceChanged)
    Q_PROPERTY(QString availabilityText READ availabilityText NOTIFY presenceChanged)
    Q_PROPERTY(bool canDownloadSelected READ canDownloadSelected NOTIFY stateChanged)
    Q_PROPERTY(bool canEnsureDefaultModel READ canEnsureDefaultModel NOTIFY stateChanged)
    Q_PROPERTY(bool showsDownload READ showsDownload NOTIFY stateChanged)
    Q_PROPERTY(bool showsFailure READ showsFailure NOTIFY stateChanged)
    Q_PROPERTY(QString downloadConfirmation READ downloadConfirmation NOTIFY selectedModelChanged)

public:
    enum Role {
        ModelNameRole = Qt::UserRole + 1,
        IsSelectedRole,
        IsDownloadedRole,
        EstimatedSizeRole,
        SizeTextRole,
    };

    // The screen's own: works with the process-wide downloader.
    explicit ModelCatalogModel(QObject *parent = nullptr);
    explicit ModelCatalogModel(ModelDownloader *downloader, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void classBegin() override {}
    void componentComplete() override;

    ModelDownloader *downloader() const { return m_downloader; }
    void setDownloader(ModelDownloader *downloader);

    QString selectedModel() const { return m_selected; }
    void select(const QString &name);

    bool defaultModelAvailable() const;
    QString availabilityText() const;
    bool canDownloadSelected() const;
    bool canEnsureDefaultModel() const;
    bool showsDownload() const;
    bool showsFailure() const;
    QString downloadConfirmation() const;

    // "~148MB"
    static QString sizeText(int megabytes);

    Q_INVOKABLE void download(const QString &name);
    Q_INVOKABLE void downloadSelected();
    Q_INVOKABLE void ensureDefaultModel();
    Q_INVOKABLE void deleteModel(const QString &name);
    Q_INVOKABLE void refresh();

    // "WhisperModels" in the downloader's Documents folder, not created; empty without one.
    QString findModelsDirectory() const;

Q_SIGNALS:
    void downloaderChanged();
    void selectedModelChanged();
    void presenceChanged();
    void stateChanged();

private:
    void connectDownloader();

    QPointer<ModelDownloader> m_downloader;
    // Nothing until the user picks a row: a mark the user did not make would
    // read as a claim about that model.
    QString m_selected;
    QHash<QString, bool> m_present;
    bool m_complete = false;
};
