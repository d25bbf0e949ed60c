#pragma once

#include <QHash>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The symbols the views draw, by the symbol names the screens use
// ("checkmark.circle.fill"), each mapped to an SVG bundled beside this file.
// Views ask for a symbol and never name a file.
class Icons : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The resource URL of the symbol's SVG; empty for a symbol not in the table.
    Q_INVOKABLE QUrl source(const QString &symbol) const;

    // Symbol name to file name.
    static const QHash<QString, QString> &table();
};
