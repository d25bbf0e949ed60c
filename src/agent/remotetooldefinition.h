#pragma once

#include <QJsonObject>
#include <QString>

struct RemoteToolRecord;

// The definition of one remote server's tool as the backend's agent receives
// it: the key as its name, the display name, the server's description and its
// input schema (one that accepts any arguments when the server gave none that
// is a JSON object). Describes the schema on the console.
QJsonObject remoteToolDefinition(const QString &key, const QString &displayName, const RemoteToolRecord &record);
