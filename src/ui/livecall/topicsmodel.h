#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// A document the user attached to the call, listed in the Topics tab.
struct Document {
    Q_GADGET
    QML_VALUE_TYPE(document)
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(qint64 size MEMBER size)

public:
    QUuid id = QUuid::createUuid();
    QString name;
    QString type; // a file-name extension, in any letter case
    qint64 size = 0;
    std::optional<QUrl> url;

    QString idText() const { return id.toString(QUuid::WithoutBraces); }
};

// The documents of one Topics tab. Nothing is stored or sent: the list starts
// empty with the tab and goes with it.
class TopicsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the Topics tab")
    Q_PROPERTY(QVariantList topics READ topicsForQml NOTIFY topicsChanged)

public:
    using QObject::QObject;

    const QList<Document> &topics() const { return m_topics; }
    void setTopics(const QList<Document> &topics);
    // Takes out every document with that id, keeping the others in order.
    // Announces a change even when no document had it.
    void removeDocument(const QUuid &id);

Q_SIGNALS:
    void topicsChanged();

private:
    QVariantList topicsForQml() const;

    QList<Document> m_topics;
};

Q_DECLARE_METATYPE(Document)
