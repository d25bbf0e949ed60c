#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// One remote server entry: a preset or one the user added.
struct MCPRemoteConfig
{
    QUuid id;
    QString name;        // unique among presets and custom entries
    QString url;         // the event-stream address as entered
    bool requiresAuth = false;
    QString description;
    bool isCustom = false;
    QDateTime dateAdded;

    friend bool operator==(const MCPRemoteConfig &, const MCPRemoteConfig &) = default;

    // The six presets, made once per process with fresh ids and dates.
    static const QList<MCPRemoteConfig> &prebuiltIntegrations();

    // The stored form: one object with the seven keys, the id in upper case,
    // the date as ISO 8601 UTC text with whole seconds.
    QJsonObject toJson() const;
    // Every key is required with its type; a date with fractional seconds or
    // an id that is not a canonical UUID fails.
    static std::optional<MCPRemoteConfig> fromJson(const QJsonObject &object, QString *problem = nullptr);

    // A whole array, or nothing when any element fails.
    static QByteArray encodeList(const QList<MCPRemoteConfig> &configs);
    static std::optional<QList<MCPRemoteConfig>> decodeList(const QByteArray &json, QString *problem = nullptr);

    static QString formatDate(const QDateTime &date);
    static std::optional<QDateTime> parseDate(const QString &text);
};
