/*
 * Formats values for the integrations views' console lines in a bracketed style: string lists as
 * quoted, comma-separated entries, bool maps as quoted key-value pairs in key order, and objects
 * as hexadecimal addresses.
 */
#include "ui/integrations/integrationslog.h"

#include <QObject>

namespace IntegrationsLog {

namespace {
QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}
} // namespace

QString list(const QStringList &items)
{
    QStringList parts;
    for (const QString &item : items)
        parts.append(quoted(item));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString map(const QMap<QString, bool> &entries)
{
    // An empty map prints "[:]", while an empty list from list() prints "[]".
    if (entries.isEmpty())
        return QStringLiteral("[:]");
    QStringList parts;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        parts.append(quoted(it.key()) + QStringLiteral(": ") + (it.value() ? QStringLiteral("true") : QStringLiteral("false")));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString identity(const QObject *object)
{
    // A null pointer prints as "0x0".
    return QStringLiteral("0x") + QString::number(quintptr(object), 16);
}

} // namespace IntegrationsLog
