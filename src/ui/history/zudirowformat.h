#pragma once

#include "history/userzudidata.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// What a row of the call-history table and the detail sheet derive from a
// call for display: the direction symbol and whether it reads as inbound, the
// status colour, capitalisation and the one-line preview.
class ZudiRowFormat : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum class StatusTone { Green, Blue, Red, Gray };
    Q_ENUM(StatusTone)

    using QObject::QObject;

    // "phone.arrow.down.left" for inbound, "phone.arrow.up.right" for
    // outbound, "phone" otherwise (compared lower-cased).
    Q_INVOKABLE static QString directionSymbol(const QString &direction);
    // Inbound draws blue, everything else green.
    Q_INVOKABLE static bool isInbound(const QString &direction);
    // completed green, in_progress blue, failed red, anything else gray.
    Q_INVOKABLE static ZudiRowFormat::StatusTone statusTone(const QString &status);
    // Word by word: a letter that begins the text or follows a non-letter is
    // put in title case, a letter after a letter in lower case
    // ("in_progress" -> "In_Progress", "OUTBOUND" -> "Outbound"). An
    // apostrophe between two letters does not end a word.
    Q_INVOKABLE static QString capitalized(const QString &text);
    // The transcript, else the summary, else the first usable message, else
    // "No preview available".
    static QString previewText(const UserZudiData &call);
    Q_INVOKABLE static QString previewText(const QVariant &call);
};
