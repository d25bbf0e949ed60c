/*
 * Returns fixed opacities, scales and shadows for the sign-in button's states. QML shares one
 * lazily made instance that C++ keeps ownership of.
 */
#include "ui/main/signinbuttonstyle.h"

#include <QJSEngine>

SignInButtonStyle *SignInButtonStyle::create(QQmlEngine *, QJSEngine *)
{
    // Made once and reused for every engine.
    static SignInButtonStyle *instance = new SignInButtonStyle;
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

QPointF SignInButtonStyle::fillOpacities(bool pressed, bool hovered)
{
    // Pressed is checked first, so it overrides hover.
    if (pressed)
        return {0.15, 0.08};
    if (hovered)
        return {0.2, 0.12};
    return {0.12, 0.06};
}

QPointF SignInButtonStyle::strokeOpacities(bool hovered)
{
    return hovered ? QPointF(0.4, 0.2) : QPointF(0.2, 0.1);
}

SignInButtonStyle::Shadow SignInButtonStyle::shadow(bool hovered)
{
    return hovered ? Shadow{0.2, 12, 6} : Shadow{0.1, 8, 4};
}
