/*
 * Turns the JSON of an Engine.IO open packet into an EngineHandshake. The packet is refused unless
 * it has a non-empty sid and both ping timings pass readInterval. Of the upgrades, only string
 * entries are kept, and maxPayload stays 0 unless the number given is positive and below 9e15.
 */
#include "platform/socketio/enginehandshake.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Timings beyond a day are nonsense and would overflow the timers' int range
// once added together.
constexpr double maxInterval = 24.0 * 3600 * 1000;

// Accepts only a JSON number that is positive, no more than a day and whole. For example, 25000
// gives 25000, while 0, 25000.5, a string or a missing key give nullopt. Writing the test as !(ms
// > 0) also refuses NaN.
std::optional<int> readInterval(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    const double ms = value.toDouble();
    if (!(ms > 0) || ms > maxInterval || ms != double(qint64(ms)))
        return std::nullopt;
    return int(ms);
}

} // namespace

std::optional<EngineHandshake> EngineHandshake::fromJson(const QByteArray &data)
{
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();

    EngineHandshake handshake;
    handshake.sid = object.value(QLatin1String("sid")).toString();
    if (handshake.sid.isEmpty())
        return std::nullopt;

    const auto interval = readInterval(object, "pingInterval");
    const auto timeout = readInterval(object, "pingTimeout");
    if (!interval || !timeout)
        return std::nullopt;
    handshake.pingInterval = *interval;
    handshake.pingTimeout = *timeout;

    for (const QJsonValue &upgrade : object.value(QLatin1String("upgrades")).toArray()) {
        if (upgrade.isString())
            handshake.upgrades.append(upgrade.toString());
    }

    const QJsonValue maxPayload = object.value(QLatin1String("maxPayload"));
    // A fractional limit is cut down to a whole number by the conversion. A negative, zero or
    // non-numeric value leaves maxPayload at 0, which means no limit.
    if (maxPayload.isDouble() && maxPayload.toDouble() > 0 && maxPayload.toDouble() < 9e15)
        handshake.maxPayload = qint64(maxPayload.toDouble());
    return handshake;
}
