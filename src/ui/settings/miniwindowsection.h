#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The Mini Window section of the settings screen: the auto-show switch, what
// the keep-on-top switch can truthfully show on this desktop, the position
// reset and the shortcut's key caps.
class MiniWindowSection : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Read from the settings each time it is asked for; written at once.
    Q_PROPERTY(bool autoShow READ autoShow WRITE setAutoShow NOTIFY autoShowChanged)
    Q_PROPERTY(bool keepOnTop READ keepOnTop CONSTANT)
    Q_PROPERTY(QString keepOnTopDescription READ keepOnTopDescription CONSTANT)
    Q_PROPERTY(QStringList shortcutKeys READ shortcutKeys CONSTANT)

public:
    explicit MiniWindowSection(QObject *parent = nullptr);
    // For tests: as if running on the named window system.
    MiniWindowSection(const QString &platformName, QObject *parent = nullptr);

    bool autoShow() const;
    void setAutoShow(bool enabled);

    // On where the window system lets the mini window float above other
    // applications; off where it does not (Wayland). Never changeable.
    bool keepOnTop() const { return m_keepAbove; }
    QString keepOnTopDescription() const;
    // The keys of the "Toggle Mini Window" shortcut, as this desktop names them.
    static QStringList shortcutKeys();

    // Stores a place at the top-right of the primary screen's free area for the
    // next time the mini window is created; a window that exists stays where it
    // is. Without a screen nothing is stored.
    Q_INVOKABLE void resetPosition();
    // The top-left corner stored by resetPosition() for a screen whose free area
    // (without panels and docks) is `available`.
    static QPointF resetOrigin(const QRectF &available);

Q_SIGNALS:
    void autoShowChanged();

private:
    bool m_keepAbove;
};
