#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

class QObject;

// The text forms of the integrations views' console lines.
namespace IntegrationsLog {
// ["Linear", "Asana"]
QString list(const QStringList &items);
// ["Linear": true, "Asana": false]; [:] when empty
QString map(const QMap<QString, bool> &entries);
// The object's address, as "0x55d0c1a2b3c0".
QString identity(const QObject *object);
} // namespace IntegrationsLog
