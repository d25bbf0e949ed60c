/*
 * Builds QML card lists from two sources: the topics of the live analysis model and the documents
 * in the tab's own TopicsModel. A change to the owned model is forwarded as the base class's
 * changed signal. That signal is the notifier of the aiTopics, documents and showsEmptyState
 * properties, so all three re-read whenever a document is set or removed.
 */
#include "ui/livecall/topicstabmodel.h"

#include "theme/statuscolors.h"
#include "theme/theme.h"
#include "platform/console.h"
#include "session/summarymodel.h"
#include "ui/livecall/livecallformat.h"
#include "ui/livecall/topicsmodel.h"

#include <QVariantMap>

TopicsTabModel::TopicsTabModel(QObject *parent)
    : TopicsTabModel(*Theme::create(nullptr, nullptr), *StatusColors::create(nullptr, nullptr), parent)
{
}

TopicsTabModel::TopicsTabModel(Theme &theme, StatusColors &colors, QObject *parent)
    : LiveAnalysisTab(theme, colors, parent), m_topicsModel(new TopicsModel(this))
{
    connect(m_topicsModel, &TopicsModel::topicsChanged, this, &LiveAnalysisTab::changed);
}

QVariantList TopicsTabModel::aiTopics() const
{
    QVariantList cards;
    const SummaryModel *model = summaryModel();
    // With no analysis model yet, the list of topic cards is empty rather than an error.
    if (!model)
        return cards;
    for (const Topic &topic : model->displayTopics()) {
        // The percent string is computed once and used in both percent and importanceText, so the
        // two fields cannot disagree.
        const QString percent = QString::number(LiveCallFormat::importancePercent(topic.importance));
        cards.append(QVariantMap{
            {QStringLiteral("topic"), topic.topic},
            {QStringLiteral("percent"), percent},
            {QStringLiteral("mentionsText"), LiveCallFormat::countText(topic.mentions, QStringLiteral("mention"), QStringLiteral("mentions"))},
            {QStringLiteral("importanceText"), percent + QStringLiteral("% importance")},
            {QStringLiteral("color"), colors().tone(LiveCallFormat::importanceTone(topic.importance))},
        });
    }
    return cards;
}

QVariantList TopicsTabModel::documents() const
{
    QVariantList cards;
    for (const Document &document : m_topicsModel->topics()) {
        cards.append(QVariantMap{
            {QStringLiteral("id"), document.idText()},
            {QStringLiteral("name"), document.name},
            {QStringLiteral("icon"), LiveCallFormat::fileIcon(document.type)},
            {QStringLiteral("sizeText"), LiveCallFormat::formattedSize(document.size)},
            {QStringLiteral("typeText"), document.type.toUpper()},
        });
    }
    return cards;
}

bool TopicsTabModel::showsEmptyState() const
{
    const SummaryModel *model = summaryModel();
    // The empty state shows only when there are no documents and there is either no analysis model
    // or no topics from it.
    return m_topicsModel->topics().isEmpty() && (!model || model->displayTopics().isEmpty());
}

void TopicsTabModel::removeDocument(const QString &id)
{
    // QUuid::fromString yields a null UUID for text that is not a UUID. No document then matches,
    // but topicsChanged is still emitted.
    m_topicsModel->removeDocument(QUuid::fromString(id));
}

void TopicsTabModel::showTopicPicker()
{
    Console::print(QStringLiteral("Show topic picker"));
}
