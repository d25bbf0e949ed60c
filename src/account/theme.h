/*
 * Exposes the current palette's colours to QML as read-only properties, each getter taking one
 * field of the Colors record that colors() returns. All eight properties share the changed
 * notification, so one emission makes bindings read every colour again.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;
class ThemeManager;

// The colours the views draw with, for the palette the applied theme selects
// (light, sepia or dark). Views take every colour from here.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isDark READ isDark NOTIFY changed)
    Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY changed)
    Q_PROPERTY(QColor controlBackground READ controlBackground NOTIFY changed)
    Q_PROPERTY(QColor label READ label NOTIFY changed)
    Q_PROPERTY(QColor secondaryLabel READ secondaryLabel NOTIFY changed)
    Q_PROPERTY(QColor separator READ separator NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor accentText READ accentText NOTIFY changed)

public:
    // One palette's colours, one field for each colour property below.
    struct Colors {
        QColor windowBackground, controlBackground, label, secondaryLabel, separator, accent, accentText;
    };

    explicit Theme(ThemeManager &themes, QObject *parent = nullptr);
    static Theme *create(QQmlEngine *, QJSEngine *);

    bool isDark() const;
    QColor windowBackground() const { return colors().windowBackground; }
    QColor controlBackground() const { return colors().controlBackground; }
    QColor label() const { return colors().label; }
    QColor secondaryLabel() const { return colors().secondaryLabel; }
    QColor separator() const { return colors().separator; }
    QColor accent() const { return colors().accent; }
    QColor accentText() const { return colors().accentText; }

    const Colors &colors() const;

Q_SIGNALS:
    // The single notify signal for every property, including isDark.
    void changed();

private:
    // Held by reference, so the ThemeManager passed to the constructor must outlive this object.
    ThemeManager &m_themes;
};
