/*
 * Holds the Topics tab's document list and exposes it to QML as a list of variants. Both mutators
 * emit topicsChanged every time they are called.
 */
#include "ui/livecall/topicsmodel.h"

void TopicsModel::setTopics(const QList<Document> &topics)
{
    m_topics = topics;
    Q_EMIT topicsChanged();
}

void TopicsModel::removeDocument(const QUuid &id)
{
    m_topics.removeIf([&](const Document &document) { return document.id == id; });
    Q_EMIT topicsChanged();
}

QVariantList TopicsModel::topicsForQml() const
{
    QVariantList list;
    for (const Document &document : m_topics)
        list.append(QVariant::fromValue(document));
    return list;
}
