#pragma once

#include <QChar>
#include <QList>
#include <QPair>
#include <QString>

// Secrets that would end the header they travel in, or hide another in it: a
// line break, another control character, a line or paragraph separator. An
// integration's key and a remote server's token are refused alike; the first
// one plants a header of the server's choosing.
inline QList<QPair<const char *, QString>> unusableSecrets()
{
    return {
        {"header injected", QStringLiteral("key-1\r\nx-injected: yes")},
        {"line feed", QStringLiteral("key-1\nkey-2")},
        {"trailing line feed", QStringLiteral("key-1\n")},
        {"tab", QStringLiteral("key\t1")},
        {"NUL", QString::fromUtf8("key\0" "1", 5)},
        {"DEL", QStringLiteral("key\x7f" "1")},
        {"C1 next line", QStringLiteral("key") + QChar(0x85) + QStringLiteral("1")},
        {"line separator", QStringLiteral("key") + QChar(0x2028) + QStringLiteral("1")},
        {"paragraph separator", QStringLiteral("key") + QChar(0x2029) + QStringLiteral("1")},
    };
}
