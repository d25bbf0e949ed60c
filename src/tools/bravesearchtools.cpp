/*
 * Implements two agent tools against the Brave Search service. The web tool sends one search
 * request and formats title, description and URL triples. The local tool first runs a web search
 * filtered to locations to collect place ids. It then fetches the places and their descriptions
 * for those ids concurrently, joins them by id and formats one block per place. With no ids it
 * falls back to the web tool. Every reply goes through checked(), which turns transport, status
 * and JSON failures into LocalToolError, while the JSON readers return nullopt instead of throwing
 * on a wrong type.
 */
#include "tools/bravesearchtools.h"

#include "agent/localtoolerror.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>
#include <cmath>

namespace {
const QString webSearchPath = QStringLiteral("/res/v1/web/search");
const QString apiErrorPrefix = QStringLiteral("Brave API error ");
// No more results are ever asked for.
constexpr qint64 maximumCount = 20;

ServiceReply replyOf(const QFuture<ServiceReply> &future)
{
    // A cancelled future, or one that finished without a result, is replaced by a reply built
    // here, so the caller still has something for checked() to classify instead of reading a
    // missing result.
    if (future.isCanceled() || future.resultCount() == 0)
        return ServiceReply{false, QStringLiteral("cancelled"), 0, {}};
    return future.result();
}

// The status and body check of every Brave request. Everything after a
// transfer that brought an answer reaches the agent wrapped as a network error.
QJsonDocument checked(const ServiceReply &reply, const QString &errorPrefix, const QString &parsePrefix)
{
    // Thrown outside the try block, so an invalid URL stays an execution failure instead of being
    // rewrapped as a network error.
    if (reply.invalidUrl)
        throw LocalToolError::executionFailed(QStringLiteral("Invalid URL"));
    if (reply.transportError)
        throw LocalToolError::networkError(*reply.transportError);
    // Status and parse failures are thrown as executionFailed, then caught below and rethrown as
    // networkError carrying the same description.
    try {
        if (reply.status != 200) {
            // A stateless decoder over the whole body: an error body that is not valid UTF-8 is
            // replaced by "Unknown error". A 429 with body "rate limited" gives "Brave API error
            // 429: rate limited".
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString body = utf8(reply.body);
            if (utf8.hasError())
                body = QStringLiteral("Unknown error");
            throw LocalToolError::executionFailed(errorPrefix + QString::number(reply.status) + QStringLiteral(": ")
                                                  + body);
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(reply.body, &error);
        // An empty 200 body also fails to parse here and reports the parse prefix plus Qt's error
        // text.
        if (error.error != QJsonParseError::NoError)
            throw LocalToolError::executionFailed(parsePrefix + error.errorString());
        return document;
    } catch (const LocalToolError &error) {
        throw LocalToolError::networkError(error.errorDescription());
    }
}

// The array under `key` when every element is an object.
std::optional<QJsonArray> objectArray(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // A single non-object element rejects the whole array instead of being skipped.
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return std::nullopt;
    }
    return array;
}

std::optional<QString> text(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<double> number(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

std::optional<qint64> integer(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    const double number = value.toDouble();
    // Rejects NaN, infinities, fractions and magnitudes at or above 2^63, so 3.0 gives 3 while 3.5
    // and 1e19 give nullopt. The double is read before the isDouble check but only used after it
    // passes.
    if (!value.isDouble() || !std::isfinite(number) || std::trunc(number) != number
        || std::abs(number) >= 9223372036854775808.0)
        return std::nullopt;
    return value.toInteger();
}

std::optional<QStringList> texts(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    // As in objectArray, one non-string element rejects the whole list.
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

// The points-of-interest API names its places' parts differently from the
// schema.org keys; both are read. Today's opening hours come as intervals.
std::optional<QStringList> openingHoursOf(const QJsonObject &place)
{
    // The schema.org string list wins whenever it is present, even when empty.
    if (const std::optional<QStringList> hours = texts(place, QStringLiteral("openingHours")))
        return hours;
    // Only the current day's intervals are read; a missing opening_hours object yields an empty
    // object and so a non-array here.
    const QJsonValue today = place.value(QStringLiteral("opening_hours")).toObject().value(QStringLiteral("current_day"));
    if (!today.isArray())
        return std::nullopt;
    QStringList hours;
    for (const QJsonValue &entry : today.toArray()) {
        const QJsonObject interval = entry.toObject();
        std::optional<QString> day = text(interval, QStringLiteral("full_name"));
        if (!day)
            day = text(interval, QStringLiteral("abbr_name"));
        const std::optional<QString> opens = text(interval, QStringLiteral("opens"));
        const std::optional<QString> closes = text(interval, QStringLiteral("closes"));
        // Intervals lacking opens or closes are dropped, and the day label is optional: Monday,
        // 09:00, 17:00 gives "Monday 09:00-17:00", and without a name "09:00-17:00". An array with
        // no usable intervals returns an empty list, not nullopt.
        if (opens && closes)
            hours.append((day ? *day + QLatin1Char(' ') : QString()) + *opens + QLatin1Char('-') + *closes);
    }
    return hours;
}

std::optional<BraveCoordinates> coordinatesOf(const QJsonObject &place)
{
    const QJsonValue value = place.value(QStringLiteral("coordinates"));
    // The object form needs both numeric fields; when the object is present but incomplete, the
    // array form is not tried.
    if (value.isObject()) {
        const std::optional<double> latitude = number(value.toObject(), QStringLiteral("latitude"));
        const std::optional<double> longitude = number(value.toObject(), QStringLiteral("longitude"));
        if (latitude && longitude)
            return BraveCoordinates{*latitude, *longitude};
        return std::nullopt;
    }
    // Otherwise a two-number array read as latitude then longitude; a non-array converts to an
    // empty array and gives nullopt.
    const QJsonArray pair = value.toArray();
    if (pair.size() == 2 && pair.at(0).isDouble() && pair.at(1).isDouble())
        return BraveCoordinates{pair.at(0).toDouble(), pair.at(1).toDouble()};
    return std::nullopt;
}

QString formatWebResults(const QJsonDocument &document)
{
    QStringList entries;
    const std::optional<QJsonArray> results =
        objectArray(document.object().value(QStringLiteral("web")).toObject(), QStringLiteral("results"));
    // A missing web section or results array, or a non-object element, means no entries; results
    // lacking any of the three strings are skipped.
    for (const QJsonValue &element : results.value_or(QJsonArray())) {
        const QJsonObject result = element.toObject();
        const std::optional<QString> title = text(result, QStringLiteral("title"));
        const std::optional<QString> description = text(result, QStringLiteral("description"));
        const std::optional<QString> url = text(result, QStringLiteral("url"));
        if (title && description && url)
            entries.append(QStringLiteral("Title: ") + *title + QStringLiteral("\nDescription: ") + *description
                           + QStringLiteral("\nURL: ") + *url);
    }
    // Separate results are divided by a blank line.
    return entries.isEmpty() ? QStringLiteral("No web results found.") : entries.join(QStringLiteral("\n\n"));
}

ServiceRequest braveRequest(const QString &path, QList<QPair<QString, QString>> query, const QString &apiKey)
{
    ServiceRequest request;
    request.service = ToolService::braveSearch;
    request.path = path;
    request.query = std::move(query);
    request.apiKey = apiKey;
    return request;
}

QList<QPair<QString, QString>> idsQuery(const QStringList &ids)
{
    QList<QPair<QString, QString>> query;
    // One repeated ids parameter per id, in the order given.
    for (const QString &id : ids)
        query.append({QStringLiteral("ids"), id});
    return query;
}
} // namespace

BraveWebSearchTool::BraveWebSearchTool(std::shared_ptr<ServiceClient> client)
    : ServiceTool(std::move(client), QStringLiteral("brave_web_search"), QStringLiteral("Brave Web Search"),
                  QStringLiteral("Search the web using Brave Search API"), {QStringLiteral("query")},
                  {QStringLiteral("count"), QStringLiteral("offset")})
{
}

QFuture<LocalToolResult> BraveWebSearchTool::execute(const QVariantMap &parameters, const std::optional<QString> &apiKey)
{
    return run([&] {
        // The key and query are checked before any request is built, so a missing or empty query
        // fails without network traffic.
        const QString key = requireKey(apiKey);
        const std::optional<QString> query = ToolArguments::text(parameters, QStringLiteral("query"));
        if (!query || query->isEmpty())
            throw LocalToolError::missingParameter(QStringLiteral("query"));
        // Absent count and offset default to 10 and 0.
        const qint64 count = ToolArguments::integer(parameters, QStringLiteral("count")).value_or(10);
        const qint64 offset = ToolArguments::integer(parameters, QStringLiteral("offset")).value_or(0);
        return performWebSearch(*query, count, offset, key);
    });
}

QFuture<QString> BraveWebSearchTool::performWebSearch(const QString &query, qint64 count, qint64 offset,
                                                      const QString &apiKey)
{
    const ServiceRequest request = braveRequest(webSearchPath,
                                                {{QStringLiteral("q"), query},
                                                 {QStringLiteral("count"), QString::number(qMin(count, maximumCount))},
                                                 {QStringLiteral("offset"), QString::number(offset)}},
                                                apiKey);
    // Runs when the reply arrives; an exception thrown by checked() propagates through the
    // returned future.
    return client().send(request).then([](const ServiceReply &reply) {
        return formatWebResults(checked(reply, apiErrorPrefix, QStringLiteral("Failed to parse response: ")));
    });
}

BraveLocalSearchTool::BraveLocalSearchTool(std::shared_ptr<ServiceClient> client)
    : ServiceTool(std::move(client), QStringLiteral("brave_local_search"), QStringLiteral("Brave Local Search"),
                  QStringLiteral("Search for local businesses and places using Brave Search API"),
                  {QStringLiteral("query")}, {QStringLiteral("count")})
{
}

QFuture<LocalToolResult> BraveLocalSearchTool::execute(const QVariantMap &parameters,
                                                       const std::optional<QString> &apiKey)
{
    return run([&] {
        const QString key = requireKey(apiKey);
        const std::optional<QString> query = ToolArguments::text(parameters, QStringLiteral("query"));
        if (!query || query->isEmpty())
            throw LocalToolError::missingParameter(QStringLiteral("query"));
        // Five places when no count is given.
        const qint64 count = ToolArguments::integer(parameters, QStringLiteral("count")).value_or(5);
        return performLocalSearch(*query, count, key);
    });
}

QFuture<QStringList> BraveLocalSearchTool::fetchLocationIds(const QString &query, qint64 count, const QString &apiKey)
{
    const ServiceRequest request = braveRequest(webSearchPath,
                                                {{QStringLiteral("q"), query},
                                                 {QStringLiteral("search_lang"), QStringLiteral("en")},
                                                 {QStringLiteral("result_filter"), QStringLiteral("locations")},
                                                 {QStringLiteral("count"), QString::number(qMin(count, maximumCount))}},
                                                apiKey);
    return client().send(request).then([](const ServiceReply &reply) {
        // A reply without a locations.results array yields an empty id list, which sends the
        // search to the web fallback.
        return locationIds(checked(reply, apiErrorPrefix, QStringLiteral("Failed to parse location IDs: ")));
    });
}

QFuture<QString> BraveLocalSearchTool::performLocalSearch(const QString &query, qint64 count, const QString &apiKey)
{
    // Copied into the continuations so they keep the client alive on their own, independent of
    // this tool's lifetime.
    const std::shared_ptr<ServiceClient> shared = sharedClient();
    return fetchLocationIds(query, count, apiKey)
        .then([shared, query, count, apiKey](const QStringList &ids) -> QFuture<QString> {
            // No location ids: a fresh web tool on the same client answers with the same query and
            // count. Capturing web keeps it alive until its future ends, and only its output text
            // is passed on.
            if (ids.isEmpty()) {
                auto web = std::make_shared<BraveWebSearchTool>(shared);
                return web->execute({{QStringLiteral("query"), query}, {QStringLiteral("count"), count}}, apiKey)
                    .then([web](const LocalToolResult &result) { return result.output; });
            }

            // Both detail requests are in flight at once; the places are
            // awaited first, so their failure is the one reported.
            QFuture<ServiceReply> places =
                shared->send(braveRequest(QStringLiteral("/res/v1/local/pois"), idsQuery(ids), apiKey));
            QFuture<ServiceReply> texts =
                shared->send(braveRequest(QStringLiteral("/res/v1/local/descriptions"), idsQuery(ids), apiKey));
            // A manual promise lets the two replies be combined in a set order; it is started
            // here, and every path below ends with finish().
            auto promise = std::make_shared<QPromise<QString>>();
            QFuture<QString> result = promise->future();
            promise->start();
            places.then([promise, texts](const QFuture<ServiceReply> &placesDone) mutable {
                QList<BraveLocation> locations;
                try {
                    locations = pointsOfInterest(checked(replyOf(placesDone), QStringLiteral("Brave POI API error "),
                                                         QStringLiteral("Failed to parse POI data: ")));
                } catch (...) {
                    // The places request failed, so the descriptions request is cancelled and the
                    // places error becomes the result's exception.
                    texts.cancel();
                    promise->setException(std::current_exception());
                    promise->finish();
                    return;
                }
                // locations is captured by value, so this continuation owns its copy after the
                // outer one returns.
                texts.then([promise, locations](const QFuture<ServiceReply> &textsDone) {
                    try {
                        const QMap<QString, QString> byId =
                            descriptions(checked(replyOf(textsDone), QStringLiteral("Brave Descriptions API error "),
                                                 QStringLiteral("Failed to parse descriptions: ")));
                        QStringList blocks;
                        for (const BraveLocation &location : locations)
                            blocks.append(formatLocation(location, byId));
                        promise->addResult(blocks.isEmpty() ? QStringLiteral("No local results found")
                                                            : blocks.join(QStringLiteral("\n---\n")));
                    } catch (...) {
                        promise->setException(std::current_exception());
                    }
                    promise->finish();
                });
            });
            return result;
        })
        .unwrap();
}

QStringList BraveLocalSearchTool::locationIds(const QJsonDocument &answer)
{
    QStringList ids;
    const std::optional<QJsonArray> results =
        objectArray(answer.object().value(QStringLiteral("locations")).toObject(), QStringLiteral("results"));
    for (const QJsonValue &element : results.value_or(QJsonArray())) {
        // Results without a string id are skipped.
        if (const std::optional<QString> id = text(element.toObject(), QStringLiteral("id")))
            ids.append(*id);
    }
    return ids;
}

QList<BraveLocation> BraveLocalSearchTool::pointsOfInterest(const QJsonDocument &answer)
{
    QList<BraveLocation> places;
    // Places lacking an id or a name are dropped by parseLocation().
    for (const QJsonValue &element : objectArray(answer.object(), QStringLiteral("results")).value_or(QJsonArray())) {
        if (std::optional<BraveLocation> place = parseLocation(element.toObject()))
            places.append(*place);
    }
    return places;
}

QMap<QString, QString> BraveLocalSearchTool::descriptions(const QJsonDocument &answer)
{
    QMap<QString, QString> byId;
    const QJsonObject top = answer.object();
    // Two answer shapes are accepted. A descriptions object maps each id to its text, and a
    // non-object value, or any non-string entry in it, discards all descriptions.
    if (top.contains(QStringLiteral("descriptions"))) {
        const QJsonValue value = top.value(QStringLiteral("descriptions"));
        if (!value.isObject())
            return {};
        const QJsonObject map = value.toObject();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (!it->isString())
                return {};
            byId.insert(it.key(), it->toString());
        }
        return byId;
    }
    // The descriptions API answers a list of {id, description}, with null
    // entries and null descriptions where it has none.
    for (const QJsonValue &element : top.value(QStringLiteral("results")).toArray()) {
        const QJsonObject entry = element.toObject();
        const std::optional<QString> id = text(entry, QStringLiteral("id"));
        const std::optional<QString> description = text(entry, QStringLiteral("description"));
        if (id && description)
            byId.insert(*id, *description);
    }
    return byId;
}

std::optional<BraveLocation> BraveLocalSearchTool::parseLocation(const QJsonObject &object)
{
    const std::optional<QString> id = text(object, QStringLiteral("id"));
    std::optional<QString> name = text(object, QStringLiteral("name"));
    // title is the fallback key for the name.
    if (!name)
        name = text(object, QStringLiteral("title"));
    if (!id || !name)
        return std::nullopt;

    BraveLocation location;
    location.id = *id;
    location.name = *name;

    QJsonValue address = object.value(QStringLiteral("address"));
    // A non-object address falls back to postal_address; if that is not an object either, all four
    // parts stay empty.
    if (!address.isObject())
        address = object.value(QStringLiteral("postal_address"));
    const QJsonObject parts = address.toObject();
    location.address = BraveAddress{text(parts, QStringLiteral("streetAddress")),
                                    text(parts, QStringLiteral("addressLocality")),
                                    text(parts, QStringLiteral("addressRegion")),
                                    text(parts, QStringLiteral("postalCode"))};

    location.coordinates = coordinatesOf(object);
    location.phone = text(object, QStringLiteral("phone"));
    // The phone falls back to contact.telephone.
    if (!location.phone)
        location.phone = text(object.value(QStringLiteral("contact")).toObject(), QStringLiteral("telephone"));

    const QJsonValue rating = object.value(QStringLiteral("rating"));
    // The rating stays unset unless it is an object; inside it, the count falls back from
    // ratingCount to reviewCount, and either part may be missing.
    if (rating.isObject()) {
        const QJsonObject fields = rating.toObject();
        std::optional<qint64> count = integer(fields, QStringLiteral("ratingCount"));
        if (!count)
            count = integer(fields, QStringLiteral("reviewCount"));
        location.rating = BraveRating{number(fields, QStringLiteral("ratingValue")), count};
    }

    location.openingHours = openingHoursOf(object);
    location.priceRange = text(object, QStringLiteral("priceRange"));
    if (!location.priceRange)
        location.priceRange = text(object, QStringLiteral("price_range"));
    return location;
}

QString BraveLocalSearchTool::formatLocation(const BraveLocation &location, const QMap<QString, QString> &descriptions)
{
    QStringList addressParts;
    for (const std::optional<QString> &part : {location.address.streetAddress, location.address.addressLocality,
                                               location.address.addressRegion, location.address.postalCode}) {
        // Empty strings are skipped like missing parts, so the address shows N/A only when no part
        // has text.
        if (part && !part->isEmpty())
            addressParts.append(*part);
    }
    const QString na = QStringLiteral("N/A");
    QString rating = na;
    // A rating needs a value; a missing count shows as "(0 reviews)".
    if (location.rating && location.rating->ratingValue)
        rating = ToolText::number(*location.rating->ratingValue) + QStringLiteral(" (")
            + QString::number(location.rating->ratingCount.value_or(0)) + QStringLiteral(" reviews)");
    // Missing hours and an empty list both end up as N/A below.
    const QString hours = location.openingHours.value_or(QStringList()).join(QStringLiteral(", "));
    const auto description = descriptions.constFind(location.id);

    // Seven lines in a fixed order, each always present, with N/A or a fallback text where the
    // data is missing.
    return QStringList{
        QStringLiteral("Name: ") + location.name,
        QStringLiteral("Address: ") + (addressParts.isEmpty() ? na : addressParts.join(QStringLiteral(", "))),
        QStringLiteral("Phone: ") + location.phone.value_or(na),
        QStringLiteral("Rating: ") + rating,
        QStringLiteral("Price Range: ") + location.priceRange.value_or(na),
        QStringLiteral("Hours: ") + (hours.isEmpty() ? na : hours),
        QStringLiteral("Description: ")
            + (description != descriptions.constEnd() ? *description : QStringLiteral("No description available")),
    }
        .join(QLatin1Char('\n'));
}
