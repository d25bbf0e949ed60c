#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>

class QQuickItem;
class QQuickWindow;

// Measures what a user reads and operates: for every visible text and icon
// drawn inside the given items, and every part of a control that shows its
// bounds or its state, the contrast between its colour and the colour drawn
// behind it, sampled from the window as rendered rather than taken from a
// palette.
//
// Texts and icons are found in the item tree (Text, TextEdit, TextInput and
// the controls made of them, IconImage). The window is grabbed once as drawn
// and once with all of them hidden: the second image is what lies behind each
// one. A text's colour (with the opacity of it and its parents) is laid over
// every pixel behind its glyphs' box; an icon drawn in its own colours is
// taken from the first image where it differs most from the second.
//
// The parts of controls (non-text contrast, WCAG 1.4.11):
// - the bounds of a switch, check box or radio button (its indicator: a
//   switch's track, a box or ring), of a text field, an editable text area and
//   a combo box (its background; when that draws nothing, the box drawn
//   around it: a scroll view's background, a rectangle holding the field), and
//   of a selected button (a segment of a picker, a tab: a button whose checked
//   is set shows that it is chosen by its background);
// - the marks inside an indicator that show the state (a switch's knob, a
//   check mark, a radio's dot), against the indicator under them.
// With the texts and icons hidden, the window is grabbed once more with the
// marks hidden and once with the bounds hidden too. A part's colour is read
// where it begins: from each side of its box inwards along the middle row and
// column, the first pixels that differ from what is behind; the side that
// stands out least decides. A part that nowhere differs from what is behind
// has no contrast at all.
//
// Thresholds are WCAG 2.x AA: 4.5:1 for body text, 3:1 for large text (24 px,
// or 18.66 px bold), for icons and for the parts of controls. A text, icon or
// control part of a disabled control is not measured (WCAG exempts inactive
// components); neither is one scrolled or clipped out of view.
namespace ContrastProbe {

enum class Kind { Text, Icon, Bounds, Mark };

struct Sample {
    QString item;          // the objectName, else the text or the icon's file, with the nearest named parent
    Kind kind = Kind::Text;
    bool isLarge = false;
    double ratio = 0;
    double required = 0;
    QColor foreground;     // as drawn over the background
    QColor background;
    QRect rect;            // in the window

    bool isIcon() const { return kind == Kind::Icon; }
    bool isControl() const { return kind == Kind::Bounds || kind == Kind::Mark; }
    bool passes() const { return ratio + 1e-6 >= required; }
};

// The relative luminance of an sRGB colour (its opacity ignored).
double relativeLuminance(const QColor &color);
double contrastRatio(const QColor &a, const QColor &b);
// a drawn with its opacity over an opaque b.
QColor over(const QColor &a, const QColor &b);

// Leaves the items as it found them.
QList<Sample> measure(QQuickWindow *window, const QList<QQuickItem *> &scopes);

// "<where> | text <item>: 1.23:1, needs 4.5:1 (#ffffff on #f4f4f6)".
QString line(const Sample &sample, const QString &where);
// One line per failing sample.
QStringList failures(const QList<Sample> &samples, const QString &where);
// "12 texts, 3 icons, 4 control parts".
QString counts(const QList<Sample> &samples);

} // namespace ContrastProbe
