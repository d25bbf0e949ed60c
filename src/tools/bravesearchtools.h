#pragma once

#include "tools/servicetool.h"

#include <QJsonObject>
#include <QList>
#include <QMap>

struct BraveAddress
{
    std::optional<QString> streetAddress;
    std::optional<QString> addressLocality;
    std::optional<QString> addressRegion;
    std::optional<QString> postalCode;
};

struct BraveCoordinates
{
    double latitude = 0;
    double longitude = 0;
};

struct BraveRating
{
    std::optional<double> ratingValue;
    std::optional<qint64> ratingCount;
};

// One place of the points-of-interest answer.
struct BraveLocation
{
    QString id;
    QString name;
    BraveAddress address;
    std::optional<BraveCoordinates> coordinates;
    std::optional<QString> phone;
    std::optional<BraveRating> rating;
    std::optional<QStringList> openingHours;
    std::optional<QString> priceRange;
};

// Web search through the Brave Search API; answers labelled plain lines.
class BraveWebSearchTool : public ServiceTool
{
public:
    explicit BraveWebSearchTool(std::shared_ptr<ServiceClient> client);
    QFuture<LocalToolResult> execute(const QVariantMap &parameters, const std::optional<QString> &apiKey) override;

    QFuture<QString> performWebSearch(const QString &query, qint64 count, qint64 offset, const QString &apiKey);
};

// Local (places) search: the location ids of a web search, then their details
// and descriptions, asked for at the same time.
class BraveLocalSearchTool : public ServiceTool
{
public:
    explicit BraveLocalSearchTool(std::shared_ptr<ServiceClient> client);
    QFuture<LocalToolResult> execute(const QVariantMap &parameters, const std::optional<QString> &apiKey) override;

    QFuture<QString> performLocalSearch(const QString &query, qint64 count, const QString &apiKey);

    static std::optional<BraveLocation> parseLocation(const QJsonObject &object);
    static QString formatLocation(const BraveLocation &location, const QMap<QString, QString> &descriptions);
    // The ids of an answer of the web search asked for locations.
    static QStringList locationIds(const QJsonDocument &answer);
    static QList<BraveLocation> pointsOfInterest(const QJsonDocument &answer);
    static QMap<QString, QString> descriptions(const QJsonDocument &answer);

private:
    QFuture<QStringList> fetchLocationIds(const QString &query, qint64 count, const QString &apiKey);
};
