#pragma once

#include "theme/designtokens.h"

#include <QColor>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;
class ThemeManager;

// The colours the views draw with, for the palette the applied theme selects
// (light, sepia or dark), and the design tokens: spacings, corner radii, type
// and the glass-card colours. Views take every colour and measure from here.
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
    // What shows where a control is and its state, standing out from every
    // surface of the palette (3:1): the border of a field or picker, the
    // outline and knob of a switch that is off; the track of one that is on
    // (with Theme.markOn(controlAccent) for its knob), a selected segment.
    Q_PROPERTY(QColor controlBoundary READ controlBoundary NOTIFY changed)
    Q_PROPERTY(QColor controlAccent READ controlAccent NOTIFY changed)
    // The roles of the controls' palette (window, windowText, base, button,
    // highlight, ...) in these colours: what ThemedWindow gives the controls
    // of its window, and ThemedPopup and ThemedDialog those they hold.
    Q_PROPERTY(QVariantMap controlPalette READ controlPalette NOTIFY changed)
    // The same boundary on the views that are dark in every theme (the
    // sidebar, the mini window, the sign-in screen).
    Q_PROPERTY(QColor controlBoundaryOnDark READ controlBoundaryOnDark CONSTANT)
    // The design's names for the palette colours above.
    Q_PROPERTY(QColor background READ windowBackground NOTIFY changed)
    Q_PROPERTY(QColor secondaryBackground READ controlBackground NOTIFY changed)
    Q_PROPERTY(QColor primaryText READ label NOTIFY changed)
    Q_PROPERTY(QColor secondaryText READ secondaryLabel NOTIFY changed)
    // Fixed colours, the same in every theme.
    Q_PROPERTY(QColor darkBackground READ darkBackground CONSTANT)
    Q_PROPERTY(QColor white READ white CONSTANT)
    Q_PROPERTY(QColor black READ black CONSTANT)
    Q_PROPERTY(QColor systemBlue READ systemBlue CONSTANT)
    Q_PROPERTY(QColor systemPurple READ systemPurple CONSTANT)
    Q_PROPERTY(QColor systemPink READ systemPink CONSTANT)
    Q_PROPERTY(SpacingScale spacing READ spacing CONSTANT)
    Q_PROPERTY(CornerRadii radius READ radius CONSTANT)
    Q_PROPERTY(TypeScale typography READ typography CONSTANT)
    // The family of the type scale, for text that changes only size or weight.
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    // The cards' colours of the palette the theme draws with.
    Q_PROPERTY(GlassPalette glass READ glass NOTIFY changed)

public:
    struct Colors {
        QColor windowBackground, controlBackground, label, secondaryLabel, separator, accent, accentText;
        QColor controlBoundary, controlAccent;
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
    QColor controlBoundary() const { return colors().controlBoundary; }
    QColor controlAccent() const { return colors().controlAccent; }
    QVariantMap controlPalette() const;
    QColor controlBoundaryOnDark() const;

    const Colors &colors() const;

    QColor darkBackground() const { return DesignTokens::Colors::darkBackground(); }
    QColor white() const { return Qt::white; }
    QColor black() const { return Qt::black; }
    QColor systemBlue() const { return DesignTokens::Colors::systemBlue(); }
    QColor systemPurple() const { return DesignTokens::Colors::systemPurple(); }
    QColor systemPink() const { return DesignTokens::Colors::systemPink(); }
    SpacingScale spacing() const { return {}; }
    CornerRadii radius() const { return {}; }
    TypeScale typography() const { return m_typography; }
    QString fontFamily() const { return m_typography.body.family(); }
    GlassPalette glass() const;

    // The colour with its opacity multiplied by factor: alpha(white, 0.6).
    Q_INVOKABLE static QColor alpha(const QColor &color, double factor);
    // A tone as the fill of a button, tab or badge whose label is white:
    // darkened until the label reads (text and symbols take the tone as it is).
    Q_INVOKABLE static QColor fillUnderWhite(const QColor &tone);
    // White, or a dark mark where white would not stand out: a knob or mark
    // on a filled track or box.
    Q_INVOKABLE static QColor markOn(const QColor &fill);
    // The sidebar column: its fill and the line along its trailing edge, in the
    // dark translucent look (modern) or in the palette's colours.
    Q_INVOKABLE QColor sidebarFill(bool modern) const;
    Q_INVOKABLE QColor sidebarSeparator(bool modern) const;
    // A sidebar row's fill; unselected rows are transparent.
    Q_INVOKABLE QColor rowSelectionFill(bool selected, bool modern) const;

Q_SIGNALS:
    void changed();

private:
    ThemeManager &m_themes;
    TypeScale m_typography;
};
