#pragma once

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QJSEngine;
class QQmlEngine;
class ThemeManager;

// The status green, red, orange and blue shared by the views, each in its light
// or dark variant to match the applied appearance and as dark (or light) as
// the palette's surfaces ask for text and symbols drawn in it, and the other
// named system colours the call screen marks things with (tone(), in QML
// tones[tone]). A fill with a white label takes Theme.fillUnderWhite() of them.
class StatusColors : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor statusGreen READ statusGreen NOTIFY changed)
    Q_PROPERTY(QColor statusRed READ statusRed NOTIFY changed)
    Q_PROPERTY(QColor statusOrange READ statusOrange NOTIFY changed)
    Q_PROPERTY(QColor statusBlue READ statusBlue NOTIFY changed)
    Q_PROPERTY(QColor systemPurple READ systemPurple NOTIFY changed)
    Q_PROPERTY(QColor systemIndigo READ systemIndigo NOTIFY changed)
    Q_PROPERTY(QColor systemPink READ systemPink NOTIFY changed)
    Q_PROPERTY(QColor systemGray READ systemGray NOTIFY changed)
    // Every tone by its Tone: what QML colours a row's tone with
    // (StatusColors.tones[row.tone]), renewed when the palette changes, which
    // a call of tone() in a binding would not be.
    Q_PROPERTY(QVariantList tones READ tones NOTIFY changed)
    // The same colours for the views that are dark in every theme (the
    // sidebar, the mini window, the sign-in screen): readable on their
    // surfaces whatever the palette.
    Q_PROPERTY(StatusColors *onDarkSurfaces READ onDarkSurfacesObject CONSTANT)

public:
    enum class Tone { Blue, Green, Orange, Red, Purple, Indigo, Pink, Gray };
    Q_ENUM(Tone)

    explicit StatusColors(ThemeManager &themes, QObject *parent = nullptr);
    // Colours for text and symbols on this dark surface in every theme.
    StatusColors(ThemeManager &themes, const QColor &darkSurface, QObject *parent = nullptr);
    static StatusColors *create(QQmlEngine *, QJSEngine *);
    static StatusColors &onDarkSurfaces();
    StatusColors *onDarkSurfacesObject() const { return &onDarkSurfaces(); }

    QColor statusGreen() const;
    QColor statusRed() const;
    QColor statusOrange() const;
    QColor statusBlue() const;
    QColor systemPurple() const;
    QColor systemIndigo() const;
    QColor systemPink() const;
    QColor systemGray() const;
    QColor tone(StatusColors::Tone tone) const;
    QVariantList tones() const;

Q_SIGNALS:
    void changed();

private:
    bool dark() const;
    QColor readable(const QColor &lightVariant, const QColor &darkVariant) const;
    ThemeManager &m_themes;
    std::optional<QColor> m_darkSurface;
};
