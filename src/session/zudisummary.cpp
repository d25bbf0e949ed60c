/*
 * Reads, writes and hashes the analysis records: speakers, action items, topics, sentiment and the
 * summary that contains them. Each read takes required and optional fields from a JsonReader, and
 * the summary reads its nested lists and its sentiment through the element types' own read
 * functions. The decode functions all run the shared decodeWhole helper, which returns nothing
 * when the reader reports an error. Enumerations travel as lowercase text, matched by position in
 * fixed tables, and the QML accessors wrap the record lists in QVariantList.
 */
#include "session/zudisummary.h"

#include <QHash>
#include <QJsonArray>
#include <algorithm>
#include <climits>

namespace {
// Runs T::read over the whole object and consults the reader only once, at the end. On failure the
// partly read record is discarded, and the error is copied out only when a pointer was given.
template<typename T>
std::optional<T> decodeWhole(const QJsonObject &object, DecodingError *error)
{
    JsonReader reader(object);
    T record = T::read(reader);
    if (!reader.ok()) {
        if (error)
            *error = *reader.error();
        return std::nullopt;
    }
    return record;
}

// Each record is wrapped with QVariant::fromValue, so T must be known to the meta-type system.
// Element order is kept.
template<typename T>
QVariantList toVariantList(const QList<T> &records)
{
    QVariantList list;
    list.reserve(records.size());
    for (const T &record : records)
        list.append(QVariant::fromValue(record));
    return list;
}

// Each record writes itself through its own toJson, and the elements keep the order of the list.
template<typename T>
QJsonArray toJsonArray(const QList<T> &records)
{
    QJsonArray array;
    for (const T &record : records)
        array.append(record.toJson());
    return array;
}

// rawValue indexes this list by the enumerator's integer value, and priorityFromRawValue casts the
// found index back. The list order must therefore match the order of the Priority enumerators:
// high is 0, medium is 1, low is 2.
const QStringList &priorityRawValues()
{
    static const QStringList values{QStringLiteral("high"), QStringLiteral("medium"), QStringLiteral("low")};
    return values;
}

// The same position rule applies here: positive is 0, neutral is 1 and negative is 2, matching
// OverallSentiment.
const QStringList &overallRawValues()
{
    static const QStringList values{QStringLiteral("positive"), QStringLiteral("neutral"), QStringLiteral("negative")};
    return values;
}
} // namespace

// ---- Speaker ----

Speaker Speaker::read(JsonReader &reader)
{
    Speaker speaker;
    speaker.name = reader.requiredString(QStringLiteral("name"));
    speaker.role = reader.optionalString(QStringLiteral("role"));
    speaker.mainContributions = reader.requiredStringList(QStringLiteral("mainContributions"));
    return speaker;
}

std::optional<Speaker> Speaker::decode(const QJsonObject &object, DecodingError *error)
{
    return decodeWhole<Speaker>(object, error);
}

QJsonObject Speaker::toJson() const
{
    QJsonObject object{{QStringLiteral("name"), name},
                       {QStringLiteral("mainContributions"), QJsonArray::fromStringList(mainContributions)}};
    if (role)
        object.insert(QStringLiteral("role"), *role);
    return object;
}

// The has_value flag is hashed next to the value, so a speaker with no role and one with an empty
// role get different inputs.
size_t qHash(const Speaker &speaker, size_t seed)
{
    return qHashMulti(seed, speaker.id, speaker.name, speaker.role.has_value(), speaker.role.value_or(QString()),
                      speaker.mainContributions);
}

// ---- ActionItem ----

const QList<ActionItem::Priority> &ActionItem::allPriorities()
{
    static const QList<Priority> all{Priority::high, Priority::medium, Priority::low};
    return all;
}

QString ActionItem::rawValue(Priority priority)
{
    return priorityRawValues().at(static_cast<int>(priority));
}

std::optional<ActionItem::Priority> ActionItem::priorityFromRawValue(const QString &raw)
{
    // Matching is exact and case-sensitive, so "High" gives -1 and therefore no priority.
    const qsizetype index = priorityRawValues().indexOf(raw);
    if (index < 0)
        return std::nullopt;
    return static_cast<Priority>(index);
}

ActionItem ActionItem::read(JsonReader &reader)
{
    ActionItem item;
    item.description = reader.requiredString(QStringLiteral("description"));
    item.assignee = reader.optionalString(QStringLiteral("assignee"));
    // Any text that does not match the table falls back to medium instead of leaving the item
    // without a priority.
    item.priority = priorityFromRawValue(reader.requiredRawValue(QStringLiteral("priority"), priorityRawValues()))
                        .value_or(Priority::medium);
    item.deadline = reader.optionalString(QStringLiteral("deadline"));
    return item;
}

std::optional<ActionItem> ActionItem::decode(const QJsonObject &object, DecodingError *error)
{
    return decodeWhole<ActionItem>(object, error);
}

QJsonObject ActionItem::toJson() const
{
    QJsonObject object{{QStringLiteral("description"), description},
                       {QStringLiteral("priority"), rawValue(priority)}};
    if (assignee)
        object.insert(QStringLiteral("assignee"), *assignee);
    if (deadline)
        object.insert(QStringLiteral("deadline"), *deadline);
    return object;
}

// The presence flags keep a missing assignee or deadline apart from an empty one, in the same way
// the speaker hash does for the role.
size_t qHash(const ActionItem &item, size_t seed)
{
    return qHashMulti(seed, item.id, item.description, item.assignee.has_value(), item.assignee.value_or(QString()),
                      static_cast<int>(item.priority), item.deadline.has_value(), item.deadline.value_or(QString()));
}

// ---- Topic ----

Topic Topic::read(JsonReader &reader)
{
    Topic topic;
    topic.topic = reader.requiredString(QStringLiteral("topic"));
    topic.importance = reader.requiredDouble(QStringLiteral("importance"));
    // The count is read as a 64-bit value and clamped into int range, so 5000000000 is stored as
    // 2147483647.
    const qint64 mentions = reader.requiredInt64(QStringLiteral("mentions"));
    topic.mentions = static_cast<int>(std::clamp<qint64>(mentions, INT_MIN, INT_MAX));
    return topic;
}

std::optional<Topic> Topic::decode(const QJsonObject &object, DecodingError *error)
{
    return decodeWhole<Topic>(object, error);
}

QJsonObject Topic::toJson() const
{
    return QJsonObject{{QStringLiteral("topic"), topic},
                       {QStringLiteral("importance"), importance},
                       {QStringLiteral("mentions"), mentions}};
}

size_t qHash(const Topic &topic, size_t seed)
{
    // Equal values hash alike: 0.0 == -0.0.
    const double importance = topic.importance == 0.0 ? 0.0 : topic.importance;
    return qHashMulti(seed, topic.topic, importance, topic.mentions);
}

// ---- Sentiment ----

QString Sentiment::rawValue(OverallSentiment overall)
{
    return overallRawValues().at(static_cast<int>(overall));
}

std::optional<Sentiment::OverallSentiment> Sentiment::overallFromRawValue(const QString &raw)
{
    const qsizetype index = overallRawValues().indexOf(raw);
    if (index < 0)
        return std::nullopt;
    return static_cast<OverallSentiment>(index);
}

Sentiment Sentiment::read(JsonReader &reader)
{
    Sentiment sentiment;
    // Text outside the table falls back to neutral.
    sentiment.overall = overallFromRawValue(reader.requiredRawValue(QStringLiteral("overall"), overallRawValues()))
                            .value_or(OverallSentiment::neutral);
    sentiment.score = reader.requiredDouble(QStringLiteral("score"));
    return sentiment;
}

QJsonObject Sentiment::toJson() const
{
    return QJsonObject{{QStringLiteral("overall"), rawValue(overall)}, {QStringLiteral("score"), score}};
}

// ---- ZudiSummary ----

ZudiSummary ZudiSummary::read(JsonReader &reader)
{
    ZudiSummary summary;
    summary.overview = reader.requiredString(QStringLiteral("overview"));
    summary.keyPoints = reader.requiredStringList(QStringLiteral("keyPoints"));
    // Each list element gets its own reader and is read in order. The lists keep the backend's
    // order, which the topic ranking for display starts from.
    for (JsonReader &element : reader.requiredObjectList(QStringLiteral("speakers")))
        summary.speakers.append(Speaker::read(element));
    for (JsonReader &element : reader.requiredObjectList(QStringLiteral("actionItems")))
        summary.actionItems.append(ActionItem::read(element));
    for (JsonReader &element : reader.requiredObjectList(QStringLiteral("topics")))
        summary.topics.append(Topic::read(element));
    // Sentiment is a required nested object and is read with its own reader.
    JsonReader sentiment = reader.requiredObject(QStringLiteral("sentiment"));
    summary.sentiment = Sentiment::read(sentiment);
    // The duration stays as the backend's text and is never parsed into a number here.
    summary.duration = reader.requiredString(QStringLiteral("duration"));
    summary.confidence = reader.requiredDouble(QStringLiteral("confidence"));
    return summary;
}

std::optional<ZudiSummary> ZudiSummary::decode(const QJsonObject &object, DecodingError *error)
{
    return decodeWhole<ZudiSummary>(object, error);
}

QJsonObject ZudiSummary::toJson() const
{
    return QJsonObject{{QStringLiteral("overview"), overview},
                       {QStringLiteral("keyPoints"), QJsonArray::fromStringList(keyPoints)},
                       {QStringLiteral("speakers"), toJsonArray(speakers)},
                       {QStringLiteral("actionItems"), toJsonArray(actionItems)},
                       {QStringLiteral("topics"), toJsonArray(topics)},
                       {QStringLiteral("sentiment"), sentiment.toJson()},
                       {QStringLiteral("duration"), duration},
                       {QStringLiteral("confidence"), confidence}};
}

// Each call builds a new list from the current records, so QML sees a copy and not the stored
// list.
QVariantList ZudiSummary::speakersForQml() const
{
    return toVariantList(speakers);
}

QVariantList ZudiSummary::actionItemsForQml() const
{
    return toVariantList(actionItems);
}

QVariantList ZudiSummary::topicsForQml() const
{
    return toVariantList(topics);
}
