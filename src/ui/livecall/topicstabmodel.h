#pragma once

#include "ui/livecall/liveanalysistab.h"
#include "ui/livecall/topicsmodel.h"

#include <QVariantList>

// The Topics tab: the five most important topics of the live analysis, then
// the documents of the tab's own TopicsModel, each removable.
class TopicsTabModel : public LiveAnalysisTab
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TopicsModel *topicsModel READ topicsModel CONSTANT)
    // One map per topic, most important first: topic, percent, mentionsText,
    // importanceText, color.
    Q_PROPERTY(QVariantList aiTopics READ aiTopics NOTIFY changed)
    // One map per document: id, name, icon, sizeText, typeText.
    Q_PROPERTY(QVariantList documents READ documents NOTIFY changed)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY changed)

public:
    explicit TopicsTabModel(QObject *parent = nullptr);
    TopicsTabModel(Theme &theme, StatusColors &colors, QObject *parent = nullptr);

    TopicsModel *topicsModel() const { return m_topicsModel; }
    QVariantList aiTopics() const;
    QVariantList documents() const;
    bool showsEmptyState() const;

    // The remove button of a document's card.
    Q_INVOKABLE void removeDocument(const QString &id);
    // The "Add" button: no picker exists; it only says so on the console.
    Q_INVOKABLE void showTopicPicker();

private:
    TopicsModel *m_topicsModel;
};
