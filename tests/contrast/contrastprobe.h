#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>

class QQuickItem;
class QQuickWindow;

// Measures what a user reads: for every visible text and icon drawn inside the
// given items, the contrast between its colour and the colour drawn behind it,
// sampled from the window as rendered rather than taken from a palette.
//
// Texts and icons are found in the item tree (Text, TextEdit, TextInput and
// the controls made of them, IconImage). The window is grabbed once as drawn
// and once with all of them hidden: the second image is what lies behind each
// one. A text's colour (with the opacity of it and its parents) is laid over
// every pixel behind its glyphs' box; an icon drawn in its own colours is
// taken from the first image where it differs most from the second.
//
// Thresholds are WCAG 2.x AA: 4.5:1 for body text, 3:1 for large text (24 px,
// or 18.66 px bold) and for icons. A text or icon of a disabled control is not
// measured (WCAG exempts inactive components); neither is one scrolled or
// clipped out of view.
namespace ContrastProbe {

struct Sample {
    QString item;          // the objectName, else the text or the icon's file, with the nearest named parent
    bool isIcon = false;
    bool isLarge = false;
    double ratio = 0;
    double required = 0;
    QColor foreground;     // as drawn over the background
    QColor background;
    QRect rect;            // in the window

    bool passes() const { return ratio + 1e-6 >= required; }
};

// The relative luminance of an sRGB colour (its opacity ignored).
double relativeLuminance(const QColor &color);
double contrastRatio(const QColor &a, const QColor &b);
// a drawn with its opacity over an opaque b.
QColor over(const QColor &a, const QColor &b);

// Leaves the items as it found them.
QList<Sample> measure(QQuickWindow *window, const QList<QQuickItem *> &scopes);

// One line per failing sample: "<where> | <item>: 1.23:1, needs 4.5:1 (#ffffff on #f4f4f6)".
QStringList failures(const QList<Sample> &samples, const QString &where);
// "12 texts, 3 icons".
QString counts(const QList<Sample> &samples);

} // namespace ContrastProbe
