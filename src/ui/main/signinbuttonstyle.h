#pragma once

#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// How the "Continue with Google" button looks in each of its states. Pressed
// and hovered are independent: while pressed the fill ignores the hover, the
// outline and the shadow do not.
class SignInButtonStyle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    struct Shadow {
        double opacity;
        double radius;
        double offsetY;
    };

    static SignInButtonStyle *create(QQmlEngine *, QJSEngine *);

    // White opacities at the start and the end of the fill gradient (x, y).
    Q_INVOKABLE static QPointF fillOpacities(bool pressed, bool hovered);
    // White opacities at the start and the end of the outline gradient.
    Q_INVOKABLE static QPointF strokeOpacities(bool hovered);
    Q_INVOKABLE static double scale(bool pressed) { return pressed ? 0.98 : 1.0; }
    static Shadow shadow(bool hovered);
    Q_INVOKABLE static double shadowOpacity(bool hovered) { return shadow(hovered).opacity; }
    Q_INVOKABLE static double shadowRadius(bool hovered) { return shadow(hovered).radius; }
    Q_INVOKABLE static double shadowOffset(bool hovered) { return shadow(hovered).offsetY; }

private:
    using QObject::QObject;
};
