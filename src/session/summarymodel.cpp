/*
 * Turns the backend's summary and transcription events into published state (the current summary,
 * its history, key points, processing flag, error text and recent transcriptions) and sends
 * summary requests through a SocketController. The helpers in the anonymous namespace read the
 * backend JSON loosely: a missing or malformed field becomes a default or a skipped entry, not a
 * failed summary. The event handlers may run on any thread; every state write is moved to the
 * model's own thread through onMainThread. sendTranscriptionSummary first moves itself to that
 * thread, then reads the controller and the key points and emits through the controller's guarded
 * events. The derived values only read the current summary and give fixed texts when there is
 * none.
 */
#include "session/summarymodel.h"

#include "platform/console.h"
#include "session/sessionformat.h"
#include "session/socketcontroller.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {
// Used by readConfidence when "confidence" is neither a decimal text nor a JSON number.
constexpr double defaultConfidence = 0.8;
// Used by readScore when the sentiment "score" is missing or cannot be read as a number.
constexpr double defaultScore = 0.5;

QString printed(const QJsonValue &value)
{
    return SessionFormat::printed(value);
}

// A whole-number JSON value (8, not 8.5).
std::optional<qint64> integral(const QJsonValue &value)
{
    // Only JSON numbers count; a string such as "8" gives nothing. The 9.0e15 bound keeps the
    // value below 2^53, where a double still holds every whole number exactly and the cast to
    // qint64 cannot overflow. For example 8.0 gives 8, while 8.5, NaN and infinity give nothing.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(number);
}

// Text that reads as a whole as a decimal number: no blanks around it, no
// percent sign, no words.
std::optional<double> decimalText(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    // Static, so it is compiled once. Accepts "0.9", "+.5", "3." and "1e3"; rejects " 0.9", "90%"
    // and "abc" because of the anchors.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString text = value.toString();
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double number = text.toDouble(&ok);
    // A text that matches the pattern can still fail the conversion; it then counts as no number,
    // like any other unreadable text.
    if (!ok)
        return std::nullopt;
    return number;
}

// A list whose every element is of the wanted kind; anything else is no list.
std::optional<QJsonArray> uniformList(const QJsonValue &value, QJsonValue::Type type)
{
    // A single element of another kind rejects the whole list: with String, ["a", 1] gives
    // nothing, so callers add no entries at all. An empty array passes as an empty list.
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray list = value.toArray();
    for (const QJsonValue &element : list) {
        if (element.type() != type)
            return std::nullopt;
    }
    return list;
}

std::optional<QString> text(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Order of tries: a decimal text first, then a JSON number, then 0.8. For example "0.9" gives 0.9,
// 0.75 gives 0.75, and "90%" or a missing field gives 0.8.
double readConfidence(const QJsonValue &value)
{
    if (const auto number = decimalText(value))
        return *number;
    if (value.isDouble())
        return value.toDouble();
    return defaultConfidence;
}

// Whole numbers and other numbers both end as the same double; a string that is not a decimal, or
// any other kind of value, gives 0.5.
double readScore(const QJsonValue &value)
{
    if (const auto whole = integral(value))
        return static_cast<double>(*whole);
    if (value.isDouble())
        return value.toDouble();
    if (value.isString())
        return decimalText(value).value_or(defaultScore);
    return defaultScore;
}

Sentiment readSentiment(const QJsonValue &value)
{
    Sentiment sentiment;
    const QJsonObject object = value.toObject();
    const std::optional<QString> overallText = text(object, QStringLiteral("overall"));
    const std::optional<Sentiment::OverallSentiment> overall =
        overallText ? Sentiment::overallFromRawValue(*overallText) : std::nullopt;
    // A missing or unrecognised "overall" returns the default Sentiment at once, so the score is
    // read only when the overall value is known.
    if (!overall) {
        Console::print(QStringLiteral("😐 Default sentiment: neutral"));
        return sentiment;
    }
    sentiment.overall = *overall;
    sentiment.score = readScore(object.value(QStringLiteral("score")));
    Console::print(QStringLiteral("😊 Sentiment: ") + Sentiment::rawValue(sentiment.overall) + QStringLiteral(" (")
                   + SessionFormat::number(sentiment.score) + QLatin1Char(')'));
    return sentiment;
}

QList<Speaker> readSpeakers(const QJsonValue &value)
{
    QList<Speaker> speakers;
    // The whole field is ignored when any element is not an object; objects without a text "name"
    // are skipped one by one with a log line.
    const auto list = uniformList(value, QJsonValue::Object);
    if (!list)
        return speakers;
    for (const QJsonValue &element : *list) {
        const QJsonObject object = element.toObject();
        const auto name = text(object, QStringLiteral("name"));
        if (!name) {
            Console::print(QStringLiteral("⚠️ Speaker missing name: ") + printed(element));
            continue;
        }
        Speaker speaker;
        speaker.name = *name;
        speaker.role = text(object, QStringLiteral("role"));
        // Contributions are kept only when every element is a string; otherwise the speaker keeps
        // an empty list.
        if (const auto contributions = uniformList(object.value(QStringLiteral("mainContributions")), QJsonValue::String)) {
            for (const QJsonValue &contribution : *contributions)
                speaker.mainContributions.append(contribution.toString());
        }
        Console::print(QStringLiteral("👤 Speaker: ") + speaker.name + QStringLiteral(" (")
                       + speaker.role.value_or(QStringLiteral("no role")) + QLatin1Char(')'));
        speakers.append(speaker);
    }
    return speakers;
}

QList<ActionItem> readActionItems(const QJsonValue &value)
{
    QList<ActionItem> items;
    const auto list = uniformList(value, QJsonValue::Object);
    if (!list)
        return items;
    for (const QJsonValue &element : *list) {
        const QJsonObject object = element.toObject();
        const auto description = text(object, QStringLiteral("description"));
        const auto priorityText = text(object, QStringLiteral("priority"));
        const auto priority = priorityText ? ActionItem::priorityFromRawValue(*priorityText) : std::nullopt;
        // Items without a text description or with an unrecognised priority are skipped without a
        // log line; assignee and deadline stay optional.
        if (!description || !priority)
            continue;
        ActionItem item;
        item.description = *description;
        item.priority = *priority;
        item.assignee = text(object, QStringLiteral("assignee"));
        item.deadline = text(object, QStringLiteral("deadline"));
        items.append(item);
    }
    return items;
}

QList<Topic> readTopics(const QJsonValue &value)
{
    QList<Topic> topics;
    // Unlike speakers and action items, elements that are not objects are skipped one at a time,
    // with their index logged, instead of rejecting the whole list.
    if (!value.isArray())
        return topics;
    const QJsonArray list = value.toArray();
    for (qsizetype index = 0; index < list.size(); ++index) {
        const QJsonValue element = list.at(index);
        if (!element.isObject()) {
            Console::print(QStringLiteral("❌ Topic at index %1 is not a dictionary: ").arg(index) + printed(element));
            continue;
        }
        const QJsonObject object = element.toObject();
        const auto name = text(object, QStringLiteral("topic"));
        if (!name) {
            Console::print(QStringLiteral("❌ Topic missing 'topic' field: ") + printed(element));
            continue;
        }
        // The importance must be a whole JSON number; 7.5 or "7" drops the topic.
        const auto importance = integral(object.value(QStringLiteral("importance")));
        if (!importance) {
            Console::print(QStringLiteral("❌ Topic missing 'importance' field: ") + printed(element));
            continue;
        }
        const auto mentions = integral(object.value(QStringLiteral("mentions")));
        // A mentions value outside the int range is handled as missing, so the int cast below
        // cannot overflow.
        if (!mentions || *mentions < INT_MIN || *mentions > INT_MAX) {
            Console::print(QStringLiteral("❌ Topic missing 'mentions' field: ") + printed(element));
            continue;
        }
        Console::print(QStringLiteral("🔢 Topic mentions: ") + QString::number(*mentions));
        Topic topic;
        topic.topic = *name;
        // The backend weighs topics 0 to 10; the screens use a fraction.
        topic.importance = static_cast<double>(*importance) / 10.0;
        topic.mentions = static_cast<int>(*mentions);
        Console::print(QStringLiteral("✅ Successfully parsed topic: ") + topic.topic + QStringLiteral(" (importance: ")
                       + SessionFormat::number(topic.importance) + QStringLiteral(", mentions: ")
                       + QString::number(topic.mentions) + QLatin1Char(')'));
        topics.append(topic);
    }
    return topics;
}
} // namespace

SummaryModel::SummaryModel(QObject *parent) : QObject(parent) {}

SummaryModel::~SummaryModel() = default;

template<typename F>
void SummaryModel::onMainThread(F &&work)
{
    // On the model's own thread the work runs at once, keeping its order with the caller's code;
    // from any other thread it is queued and runs later, so the work must capture what it needs by
    // value.
    if (QThread::currentThread() == thread())
        work();
    else
        QMetaObject::invokeMethod(this, std::forward<F>(work), Qt::QueuedConnection);
}

SocketController *SummaryModel::socketController() const
{
    return m_socketController;
}

void SummaryModel::setSocketController(SocketController *controller)
{
    m_socketController = controller;
}

// ---- published state ----

void SummaryModel::setConnectionStatus(const QString &status)
{
    if (m_connectionStatus == status)
        return;
    m_connectionStatus = status;
    Q_EMIT connectionStatusChanged();
}

void SummaryModel::setSummaryPoints(const QStringList &points)
{
    if (m_summaryPoints == points)
        return;
    m_summaryPoints = points;
    Q_EMIT summaryPointsChanged();
}

void SummaryModel::setCurrentSummary(const ZudiSummary &summary)
{
    m_currentSummary = summary;
    Q_EMIT currentSummaryChanged();
}

void SummaryModel::touchLastUpdated()
{
    m_lastUpdated = QDateTime::currentDateTimeUtc();
    Q_EMIT lastUpdatedChanged();
}

void SummaryModel::setIsProcessing(bool value)
{
    if (m_isProcessing == value)
        return;
    m_isProcessing = value;
    Q_EMIT isProcessingChanged();
}

void SummaryModel::setErrorMessage(const std::optional<QString> &message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

QVariant SummaryModel::currentSummaryForQml() const
{
    return m_currentSummary ? QVariant::fromValue(*m_currentSummary) : QVariant();
}

// ---- events ----

void SummaryModel::handleTranscriptionReceived(const QJsonObject &payload)
{
    Console::print(QStringLiteral("📝 Handling transcription received data: ") + printed(payload));
    DecodingError error;
    const std::optional<TranscriptionReceivedResponse> response = TranscriptionReceivedResponse::decode(payload, &error);
    if (!response) {
        Console::print(QStringLiteral("❌ Error decoding transcription received: ") + error.description());
        const QString message = QStringLiteral("Failed to process summary: ") + error.localizedDescription();
        // A decoding failure only sets the error text; the summary, history and processing flag
        // keep their values.
        onMainThread([this, message] { setErrorMessage(message); });
        return;
    }
    // The decoded response is copied into the lambda. The backend's processed flag becomes
    // isProcessing as it stands, and every summary is appended to the history, even one equal to
    // the last.
    onMainThread([this, response = *response] {
        setIsProcessing(response.processed);
        touchLastUpdated();
        setErrorMessage(std::nullopt);
        if (response.summary) {
            setCurrentSummary(response.summary->summary);
            m_summaryHistory.append(*response.summary);
            Q_EMIT summaryHistoryChanged();
            setSummaryPoints(response.summary->summary.keyPoints);
            Console::print(QStringLiteral("✅ Updated summary with ")
                           + QString::number(response.summary->summary.keyPoints.size())
                           + QStringLiteral(" key points"));
        }
    });
}

void SummaryModel::handleSummaryUpdate(const QJsonObject &payload)
{
    // Two posts from the same thread keep their order, so the processing flag is cleared before
    // the parsed summary is published; when called on the model's thread both run inline.
    onMainThread([this] {
        setIsProcessing(false);
        touchLastUpdated();
    });
    Console::print(QStringLiteral("🔧 Going directly to backend summary format parsing"));
    const ZudiSummary summary = parseBackendSummary(payload);
    onMainThread([this, summary] {
        setCurrentSummary(summary);
        touchLastUpdated();
        setIsProcessing(false);
        setErrorMessage(std::nullopt);
        setSummaryPoints(summary.keyPoints);
    });
}

ZudiSummary SummaryModel::parseBackendSummary(const QJsonObject &payload)
{
    Console::print(QStringLiteral("🔧 Parsing backend summary format"));
    // zudiId, timestamp and processedSegments are only logged; none of them reaches the summary.
    const QString zudiId = text(payload, QStringLiteral("zudiId")).value_or(QStringLiteral("unknown"));
    const QString timestamp = text(payload, QStringLiteral("timestamp")).value_or(QString());
    const qint64 segments = integral(payload.value(QStringLiteral("processedSegments"))).value_or(0);
    Console::print(QStringLiteral("📊 ZudiId: ") + zudiId + QStringLiteral(", Timestamp: ") + timestamp
                   + QStringLiteral(", Segments: ") + QString::number(segments));

    QJsonObject source = payload;
    const QJsonValue nested = payload.value(QStringLiteral("summary"));
    // A "summary" object inside the payload is read as the summary; otherwise the payload itself
    // is, so both shapes of the event give the same result.
    if (nested.isObject()) {
        source = nested.toObject();
        Console::print(QStringLiteral("✅ Using nested summary data"));
    } else {
        Console::print(QStringLiteral("⚠️ Using data as direct summary"));
    }

    ZudiSummary summary;
    // These defaults match the texts summaryText() and durationText() show when there is no
    // summary.
    summary.overview = text(source, QStringLiteral("overview")).value_or(QStringLiteral("No summary available"));
    if (const auto points = uniformList(source.value(QStringLiteral("keyPoints")), QJsonValue::String)) {
        for (const QJsonValue &point : *points)
            summary.keyPoints.append(point.toString());
    }
    summary.duration = text(source, QStringLiteral("duration")).value_or(QStringLiteral("Unknown"));
    summary.confidence = readConfidence(source.value(QStringLiteral("confidence")));
    Console::print(QStringLiteral("📝 Summary: ") + SessionFormat::prefix(summary.overview, 100) + QStringLiteral("..."));
    Console::print(QStringLiteral("🔑 Key Points: ") + QString::number(summary.keyPoints.size()) + QStringLiteral(" items"));
    Console::print(QStringLiteral("⏱️ Duration: ") + summary.duration);
    Console::print(QStringLiteral("📊 Confidence: ") + SessionFormat::number(summary.confidence));

    summary.speakers = readSpeakers(source.value(QStringLiteral("speakers")));
    summary.sentiment = readSentiment(source.value(QStringLiteral("sentiment")));
    summary.actionItems = readActionItems(source.value(QStringLiteral("actionItems")));
    summary.topics = readTopics(source.value(QStringLiteral("topics")));
    Console::print(QStringLiteral("✅ Parsed: ") + QString::number(summary.actionItems.size()) + QStringLiteral(" actions, ")
                   + QString::number(summary.topics.size()) + QStringLiteral(" topics"));
    return summary;
}

void SummaryModel::handleTranscriptionUpdate(const QJsonObject &payload)
{
    Console::print(QStringLiteral("🎤 Handling transcription update: ") + printed(payload));
    const auto transcript = text(payload, QStringLiteral("text"));
    // Missing, non-text or empty text is ignored, so it neither changes the list nor ends
    // processing.
    if (!transcript || transcript->isEmpty())
        return;
    onMainThread([this, transcript = *transcript] {
        m_recentTranscriptions.append(transcript);
        // Keeps at most maxRecentTranscriptions entries, dropping the oldest first.
        while (m_recentTranscriptions.size() > maxRecentTranscriptions)
            m_recentTranscriptions.removeFirst();
        Q_EMIT recentTranscriptionsChanged();
        // Any new transcription ends the processing state.
        if (m_isProcessing && !m_recentTranscriptions.isEmpty()) {
            Console::print(QStringLiteral("📝 Stopping processing state - transcriptions available"));
            setIsProcessing(false);
        }
        touchLastUpdated();
    });
}

// ---- the periodic request ----

void SummaryModel::sendTranscriptionSummary(const QString &text)
{
    // The reads of the controller, its state and the key points happen where
    // they are written.
    if (QThread::currentThread() != thread()) {
        // The same method runs again on the model's thread, where the checks and sends below
        // happen.
        QMetaObject::invokeMethod(this, [this, text] { sendTranscriptionSummary(text); }, Qt::QueuedConnection);
        return;
    }
    // Only a failure writes the error text; a success leaves an earlier error in place.
    if (const std::optional<SummaryModelError> error = sendTranscriptionSummaryViaWebSocket(text)) {
        const QString description = error->description();
        Console::print(QStringLiteral("❌ Error sending transcription summary via websocket: ") + description);
        setErrorMessage(description);
    }
}

std::optional<SummaryModelError> SummaryModel::sendTranscriptionSummaryViaWebSocket(const QString &text)
{
    SocketController *socket = m_socketController;
    // No controller, or one without a connection, gives the not-connected error and sends nothing.
    if (!socket || !socket->isConnected())
        return SummaryModelError::websocketNotConnected();
    Console::print(QStringLiteral("📡 Sending transcription summary via websocket: ") + text);
    // A connection whose backend session is not ready yet lets nothing out:
    // no summary would come back to end the processing state.
    if (socket->sessionReady())
        setIsProcessing(true);
    // Any earlier connection status text is cleared once a connected controller is found.
    setConnectionStatus(QString());

    TranscriptionSummaryData data;
    data.transcriptionText = text;
    data.timestamp = QDateTime::currentDateTimeUtc();
    // The current key points are joined with keyPointSeparator and sent along with the new text.
    data.summary = m_summaryPoints.join(keyPointSeparator);
    QString encodingError;
    const std::optional<QJsonObject> payload = data.encode(&encodingError);
    if (!payload) {
        // An encoding failure undoes the processing state set above, since nothing is sent.
        setIsProcessing(false);
        return SummaryModelError::requestError(encodingError);
    }
    // Both sends go through the controller's ready gate: while the session is not ready they are
    // refused there with a console warning. The text also goes out as a client transcription from
    // speaker "system" with confidence 0.95.
    socket->sendTranscriptionSummary(*payload);
    socket->sendClientTranscription(text, false, QStringLiteral("system"), 0.95);
    Console::print(QStringLiteral("📤 Sent transcription data to backend for processing"));
    return std::nullopt;
}

// ---- derived values ----

QString SummaryModel::summaryText() const
{
    return m_currentSummary ? m_currentSummary->overview : QStringLiteral("No summary available");
}

QList<Topic> SummaryModel::displayTopics() const
{
    if (!m_currentSummary)
        return {};
    QList<Topic> topics = m_currentSummary->topics;
    // Highest importance first; the stable sort keeps the backend's order among topics of equal
    // importance before the list is cut to maxDisplayTopics.
    std::stable_sort(topics.begin(), topics.end(),
                     [](const Topic &a, const Topic &b) { return a.importance > b.importance; });
    if (topics.size() > maxDisplayTopics)
        topics.resize(maxDisplayTopics);
    return topics;
}

QVariantList SummaryModel::displayTopicsForQml() const
{
    QVariantList list;
    for (const Topic &topic : displayTopics())
        list.append(QVariant::fromValue(topic));
    return list;
}

QString SummaryModel::confidenceText() const
{
    if (!m_currentSummary)
        return QStringLiteral("N/A");
    // The stored fraction is shown as a percentage with one decimal: 0.87 gives "87.0%", and the
    // default 0.8 gives "80.0%".
    return QString::asprintf("%.1f%%", m_currentSummary->confidence * 100.0);
}

QString SummaryModel::durationText() const
{
    return m_currentSummary ? m_currentSummary->duration : QStringLiteral("Unknown");
}
