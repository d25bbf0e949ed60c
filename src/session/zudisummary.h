#pragma once

#include "account/jsonreader.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The backend's running analysis of a call. Read from JSON by the keys below:
// required members must be present with the right type, optional ones may be
// absent or null, and one malformed element fails the record that holds it.
// Writing emits required members and optional ones that hold a value.

// One participant. Every creation, reading from JSON included, makes a new
// identity, and equality includes it: two speakers read from the same object
// are different speakers.
struct Speaker {
    Q_GADGET
    QML_VALUE_TYPE(speaker)
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString role READ roleText)
    Q_PROPERTY(QStringList mainContributions MEMBER mainContributions)

public:
    QUuid id = QUuid::createUuid();
    QString name;
    std::optional<QString> role;
    QStringList mainContributions;

    static Speaker read(JsonReader &reader);
    static std::optional<Speaker> decode(const QJsonObject &object, DecodingError *error = nullptr);
    QJsonObject toJson() const;

    QString idText() const { return id.toString(QUuid::WithoutBraces); }
    QString roleText() const { return role.value_or(QString()); }

    friend bool operator==(const Speaker &, const Speaker &) = default;
};
size_t qHash(const Speaker &speaker, size_t seed = 0);

// One follow-up, with a new identity at every creation like Speaker.
struct ActionItem {
    Q_GADGET
    QML_VALUE_TYPE(actionItem)
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(QString assignee READ assigneeText)
    Q_PROPERTY(QString priority READ priorityText)
    Q_PROPERTY(QString deadline READ deadlineText)

public:
    enum class Priority { high, medium, low };
    static const QList<Priority> &allPriorities(); // high, medium, low
    static QString rawValue(Priority priority);
    static std::optional<Priority> priorityFromRawValue(const QString &raw);

    QUuid id = QUuid::createUuid();
    QString description;
    std::optional<QString> assignee;
    Priority priority = Priority::medium;
    std::optional<QString> deadline; // the backend's text, not parsed

    static ActionItem read(JsonReader &reader);
    static std::optional<ActionItem> decode(const QJsonObject &object, DecodingError *error = nullptr);
    QJsonObject toJson() const;

    QString idText() const { return id.toString(QUuid::WithoutBraces); }
    QString assigneeText() const { return assignee.value_or(QString()); }
    QString priorityText() const { return rawValue(priority); }
    QString deadlineText() const { return deadline.value_or(QString()); }

    friend bool operator==(const ActionItem &, const ActionItem &) = default;
};
size_t qHash(const ActionItem &item, size_t seed = 0);

// One subject. Its text is its identity in lists.
struct Topic {
    Q_GADGET
    QML_VALUE_TYPE(topic)
    Q_PROPERTY(QString topic MEMBER topic)
    Q_PROPERTY(double importance MEMBER importance)
    Q_PROPERTY(int mentions MEMBER mentions)

public:
    QString topic;
    double importance = 0.0;
    int mentions = 0;

    static Topic read(JsonReader &reader);
    static std::optional<Topic> decode(const QJsonObject &object, DecodingError *error = nullptr);
    QJsonObject toJson() const;

    friend bool operator==(const Topic &, const Topic &) = default;
};
size_t qHash(const Topic &topic, size_t seed = 0);

// The mood of the call.
struct Sentiment {
    Q_GADGET
    QML_VALUE_TYPE(sentiment)
    Q_PROPERTY(QString overall READ overallText)
    Q_PROPERTY(double score MEMBER score)

public:
    enum class OverallSentiment { positive, neutral, negative };
    static QString rawValue(OverallSentiment overall);
    static std::optional<OverallSentiment> overallFromRawValue(const QString &raw);

    OverallSentiment overall = OverallSentiment::neutral;
    double score = 0.5;

    static Sentiment read(JsonReader &reader);
    QJsonObject toJson() const;

    QString overallText() const { return rawValue(overall); }
};

// The analysis of the call so far.
struct ZudiSummary {
    Q_GADGET
    QML_VALUE_TYPE(zudiSummary)
    Q_PROPERTY(QString overview MEMBER overview)
    Q_PROPERTY(QStringList keyPoints MEMBER keyPoints)
    Q_PROPERTY(QVariantList speakers READ speakersForQml)
    Q_PROPERTY(QVariantList actionItems READ actionItemsForQml)
    Q_PROPERTY(QVariantList topics READ topicsForQml)
    Q_PROPERTY(Sentiment sentiment READ sentimentValue)
    Q_PROPERTY(QString duration MEMBER duration)
    Q_PROPERTY(double confidence MEMBER confidence)

public:
    QString overview;
    QStringList keyPoints;
    QList<Speaker> speakers;
    QList<ActionItem> actionItems;
    QList<Topic> topics;
    Sentiment sentiment;
    QString duration;         // display text chosen by the backend
    double confidence = 0.0;  // a fraction: 0.8 is 80 %

    static ZudiSummary read(JsonReader &reader);
    static std::optional<ZudiSummary> decode(const QJsonObject &object, DecodingError *error = nullptr);
    QJsonObject toJson() const;

    QVariantList speakersForQml() const;
    QVariantList actionItemsForQml() const;
    QVariantList topicsForQml() const;
    Sentiment sentimentValue() const { return sentiment; }
};

Q_DECLARE_METATYPE(Speaker)
Q_DECLARE_METATYPE(ActionItem)
Q_DECLARE_METATYPE(Topic)
Q_DECLARE_METATYPE(Sentiment)
Q_DECLARE_METATYPE(ZudiSummary)
