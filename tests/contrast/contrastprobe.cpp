#include "contrastprobe.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFont>
#include <QImage>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace ContrastProbe {

namespace {

double channel(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

struct Found {
    QQuickItem *item = nullptr;
    Kind kind = Kind::Text;
    QColor color;          // with the effective opacity of the item and its parents
    bool ownColours = false; // an icon drawn in the colours of its file
    bool isLarge = false;
    QRect rect;            // what is visible of its glyphs, its image or the part, in the window
    QString name;
};

bool isPart(const Found &entry)
{
    return entry.kind == Kind::Bounds || entry.kind == Kind::Mark;
}

bool isText(const QQuickItem *item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextEdit") || item->inherits("QQuickTextInput");
}

// Colour emoji are pictures in the font's own colours, not text in a colour
// of the application's: they are not measured.
bool onlyPictures(const QString &text)
{
    bool any = false;
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isSpace(c) || c == 0xfe0f || c == 0x200d || (c >= 0x1f3fb && c <= 0x1f3ff))
            continue;
        const bool picture = (c >= 0x1f000 && c <= 0x1faff) || (c >= 0x2600 && c <= 0x27bf) || (c >= 0x2b00 && c <= 0x2bff);
        if (!picture)
            return false;
        any = true;
    }
    return any;
}

bool isIcon(const QQuickItem *item)
{
    return item->inherits("QQuickIconImage");
}

double number(const QQuickItem *item, const char *property)
{
    return item->property(property).toDouble();
}

// The box of the laid-out text inside the item, aligned as the item aligns it.
QRectF glyphBox(const QQuickItem *item)
{
    const double left = number(item, "leftPadding");
    const double top = number(item, "topPadding");
    const double available = item->width() - left - number(item, "rightPadding");
    const double availableHeight = item->height() - top - number(item, "bottomPadding");
    const double width = number(item, "contentWidth");
    const double height = number(item, "contentHeight");
    const int horizontal = item->property("effectiveHorizontalAlignment").toInt();
    const int vertical = item->property("verticalAlignment").toInt();
    double x = left;
    if (horizontal & Qt::AlignRight)
        x += available - width;
    else if (horizontal & Qt::AlignHCenter)
        x += (available - width) / 2;
    double y = top;
    if (vertical & Qt::AlignBottom)
        y += availableHeight - height;
    else if (vertical & Qt::AlignVCenter)
        y += (availableHeight - height) / 2;
    return QRectF(x, y, width, height);
}

QRectF imageBox(const QQuickItem *item)
{
    const double width = number(item, "paintedWidth");
    const double height = number(item, "paintedHeight");
    if (width <= 0 || height <= 0)
        return item->boundingRect();
    return QRectF((item->width() - width) / 2, (item->height() - height) / 2, width, height);
}

bool large(const QFont &font)
{
    const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
    return pixels >= 24.0 || (pixels >= 18.66 && font.weight() >= QFont::Bold);
}

QString nearestName(const QQuickItem *item)
{
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (!up->objectName().isEmpty())
            return up->objectName();
    }
    return QString();
}

QString describe(const QQuickItem *item, Kind kind)
{
    QString what = item->objectName();
    if (what.isEmpty()) {
        if (kind == Kind::Text) {
            QString text = item->property("text").toString().simplified();
            if (text.size() > 48)
                text = text.left(45) + QStringLiteral("...");
            what = QLatin1Char('"') + text + QLatin1Char('"');
        } else {
            what = item->property("source").toUrl().fileName();
        }
    }
    const QString parent = nearestName(item);
    return parent.isEmpty() ? what : what + QStringLiteral(" in ") + parent;
}

// Controls whose indicator shows their state: the indicator is their bounds,
// what it holds their marks.
bool hasIndicator(const QQuickItem *item)
{
    for (const char *type : {"QQuickSwitch", "QQuickCheckBox", "QQuickRadioButton", "QQuickSwitchDelegate",
                             "QQuickCheckDelegate", "QQuickRadioDelegate"}) {
        if (item->inherits(type))
            return true;
    }
    return false;
}

// A control the user types into or picks from, which shows its bounds.
bool isField(const QQuickItem *item)
{
    if (item->inherits("QQuickTextField") || item->inherits("QQuickTextArea"))
        return !item->property("readOnly").toBool();
    return item->inherits("QQuickComboBox") || item->inherits("QQuickSpinBox");
}

// The item's own box in the window (a text input's bounding rectangle is its
// text's, not the field's).
QRectF sceneBox(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

QQuickItem *itemProperty(const QQuickItem *item, const char *name)
{
    return item->property(name).value<QQuickItem *>();
}

double sceneOpacity(const QQuickItem *item)
{
    double opacity = 1.0;
    for (const QQuickItem *up = item; up; up = up->parentItem())
        opacity *= up->isVisible() ? up->opacity() : 0.0;
    return opacity;
}

// Whether the item puts anything on the screen: a rectangle with a fill or a
// border, or any other item but an empty one.
bool draws(const QQuickItem *item)
{
    if (!item || !item->isVisible() || item->opacity() < 0.01 || item->width() <= 0 || item->height() <= 0)
        return false;
    if (item->inherits("QQuickRectangle")) {
        const QObject *border = item->property("border").value<QObject *>();
        const bool bordered = border && border->property("width").toDouble() > 0
                              && border->property("color").value<QColor>().alpha() > 0;
        const QJSValue gradient = item->property("gradient").value<QJSValue>();
        return bordered || item->property("color").value<QColor>().alpha() > 0
               || !(gradient.isUndefined() || gradient.isNull());
    }
    return qstrcmp(item->metaObject()->className(), "QQuickItem") != 0 || !item->childItems().isEmpty();
}

// What draws a field's bounds: its background, else the box drawn around it
// (a scroll view's background, a rectangle that holds the field and its
// symbol), no further out than a little more than the field.
QQuickItem *fieldBounds(QQuickItem *field)
{
    QQuickItem *own = itemProperty(field, "background");
    if (draws(own))
        return own;
    const QRectF area = sceneBox(field);
    constexpr double reach = 48;
    for (QQuickItem *up = field->parentItem(); up; up = up->parentItem()) {
        const QRectF around = sceneBox(up);
        if (around.width() > area.width() + reach || around.height() > area.height() + reach)
            break;
        if (up->inherits("QQuickControl")) {
            QQuickItem *background = itemProperty(up, "background");
            if (draws(background))
                return background;
        }
        if (up->inherits("QQuickRectangle") && draws(up))
            return up;
    }
    return nullptr;
}

QString controlName(const QQuickItem *control)
{
    if (!control->objectName().isEmpty())
        return control->objectName();
    const QString text = control->property("text").toString().simplified();
    const QString what = QString::fromLatin1(control->metaObject()->className()).remove(QStringLiteral("QQuick"));
    const QString parent = nearestName(control);
    QString name = text.isEmpty() ? what : what + QStringLiteral(" \"") + text.left(40) + QLatin1Char('"');
    return parent.isEmpty() ? name : name + QStringLiteral(" in ") + parent;
}

// What the clipping items around it leave of the window.
QRectF unclipped(const QQuickItem *item)
{
    QRectF area(QPointF(0, 0), item->window() ? QSizeF(item->window()->size()) : QSizeF());
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->clip())
            area &= sceneBox(up);
    }
    return area;
}

void addPart(QQuickItem *part, Kind kind, const QString &name, QList<Found> &found)
{
    if (!part || sceneOpacity(part) < 0.01 || part->width() <= 0 || part->height() <= 0)
        return;
    for (const Found &entry : found) {
        if (isPart(entry) && entry.item == part)
            return;
    }
    const QRectF visibleArea = unclipped(part);
    const QRectF box = sceneBox(part);
    // Only a part wholly in view: its edges are what is measured.
    if (!visibleArea.adjusted(-1, -1, 1, 1).contains(box))
        return;
    Found entry;
    entry.item = part;
    entry.kind = kind;
    entry.color = part->property("color").value<QColor>();
    entry.rect = box.toAlignedRect() & visibleArea.toAlignedRect();
    entry.name = name;
    found.append(entry);
}

// The parts of a control that show its bounds or its state.
void collectParts(QQuickItem *item, QList<Found> &found)
{
    if (hasIndicator(item)) {
        QQuickItem *indicator = itemProperty(item, "indicator");
        if (!draws(indicator))
            return;
        const QString name = controlName(item);
        addPart(indicator, Kind::Bounds, name + QStringLiteral(": indicator"), found);
        const auto marks = indicator->childItems();
        for (QQuickItem *mark : marks) {
            if (draws(mark))
                addPart(mark, Kind::Mark, name + QStringLiteral(": mark"), found);
        }
    } else if (isField(item)) {
        QQuickItem *bounds = fieldBounds(item);
        if (!bounds) {
            // Nothing shows where the field is: measured as its own box,
            // which nowhere differs from what is behind it.
            bounds = item;
        }
        addPart(bounds, Kind::Bounds, controlName(item) + QStringLiteral(": bounds"), found);
    } else if (item->inherits("QQuickAbstractButton") && item->property("checked").toBool()) {
        addPart(itemProperty(item, "background"), Kind::Bounds, controlName(item) + QStringLiteral(": selection"), found);
    }
}

void collect(QQuickItem *item, double opacity, QRectF visibleArea, QList<Found> &found)
{
    if (!item->isVisible() || !item->isEnabled())
        return;
    opacity *= item->opacity();
    if (opacity < 0.01)
        return;
    if (item->clip())
        visibleArea &= item->mapRectToScene(item->boundingRect());
    if (visibleArea.isEmpty())
        return;

    collectParts(item, found);

    const bool text = isText(item) && !onlyPictures(item->property("text").toString());
    if (text || isIcon(item)) {
        Found entry;
        entry.item = item;
        entry.kind = text ? Kind::Text : Kind::Icon;
        QColor color = item->property("color").value<QColor>();
        entry.ownColours = !text && color.alpha() == 0;
        color.setAlphaF(float(color.alphaF() * opacity));
        entry.color = color;
        const QRectF box = item->mapRectToScene(text ? glyphBox(item) : imageBox(item));
        entry.rect = (box & visibleArea).toAlignedRect();
        entry.isLarge = text && large(item->property("font").value<QFont>());
        entry.name = describe(item, entry.kind);
        const bool empty = text && item->property("text").toString().trimmed().isEmpty();
        if (!empty && entry.rect.width() > 0 && entry.rect.height() > 0)
            found.append(entry);
    }
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        collect(child, opacity, visibleArea, found);
}

// The colours of the rectangles that fill what texts are drawn on (a button
// animating to its new colour).
void fillColours(QQuickItem *item, QList<QRgb> &colours)
{
    if (!item || !item->isVisible())
        return;
    if (item->inherits("QQuickRectangle")) {
        colours.append(item->property("color").value<QColor>().rgba());
        colours.append(QRgb(item->opacity() * 1000));
    }
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        fillColours(child, colours);
}

double opacityOf(QQuickItem *item)
{
    double opacity = 1.0;
    for (QQuickItem *up = item->parentItem(); up; up = up->parentItem())
        opacity *= up->opacity();
    return opacity;
}

// A text hides by its opacity, which also hides the colour emoji in it,
// unless it holds other items (a field's background and placeholder), which
// must stay: then by its colour.
bool byColour(const Found &entry)
{
    return entry.kind == Kind::Text && !entry.item->childItems().isEmpty();
}

// Writes until every item shows what was written, for up to two seconds.
template<typename Reached, typename Write>
void settle(const QList<Found> &found, Reached reached, Write write)
{
    QDeadlineTimer deadline(2000);
    for (;;) {
        bool all = true;
        for (const Found &entry : found) {
            if (!reached(entry)) {
                all = false;
                write(entry);
            }
        }
        if (all)
            return;
        if (deadline.hasExpired()) {
            for (const Found &entry : found) {
                if (!reached(entry))
                    qWarning().noquote() << "contrast: cannot hide" << entry.name;
            }
            return;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// The ratio that nearly all of the area reaches: a border or a neighbour
// crossing a corner of the box does not decide, a background behind a tenth
// of the text does.
constexpr double worstShare = 0.1;

struct Edge {
    double ratio = 1.0;
    QColor foreground;
    QColor background;
};

// Within a channel's rounding: the same colour.
bool differs(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2 || std::abs(qBlue(a) - qBlue(b)) > 2;
}

// How a part stands out where it begins: from each side of its box inwards
// along the middle row or column, the first pixels that differ from what is
// behind them (an edge smoothed over a pixel or two included); the side that
// stands out least decides. A side along which nothing differs (a line under
// a field, a mark that does not reach the middle) does not count; a part that
// differs nowhere has no contrast.
Edge edgeContrast(const QImage &drawn, const QImage &behind, const QRect &box)
{
    constexpr int edgePixels = 3;
    const QPoint centre = box.center();
    struct Walk {
        QPoint from;
        QPoint step;
        int length;
    };
    const Walk walks[] = {
        {QPoint(box.left(), centre.y()), QPoint(1, 0), centre.x() - box.left() + 1},
        {QPoint(box.right(), centre.y()), QPoint(-1, 0), box.right() - centre.x() + 1},
        {QPoint(centre.x(), box.top()), QPoint(0, 1), centre.y() - box.top() + 1},
        {QPoint(centre.x(), box.bottom()), QPoint(0, -1), box.bottom() - centre.y() + 1},
    };
    Edge weakest;
    bool any = false;
    for (const Walk &walk : walks) {
        int first = -1;
        for (int i = 0; i < walk.length && first < 0; ++i) {
            const QPoint at = walk.from + walk.step * i;
            if (differs(drawn.pixel(at), behind.pixel(at)))
                first = i;
        }
        if (first < 0)
            continue;
        Edge side;
        for (int i = first; i < std::min(walk.length, first + edgePixels); ++i) {
            const QPoint at = walk.from + walk.step * i;
            const QColor front(drawn.pixel(at)), back(behind.pixel(at));
            const double ratio = contrastRatio(front, back);
            if (ratio >= side.ratio || !side.foreground.isValid()) {
                side = {ratio, front, back};
            }
        }
        if (!any || side.ratio < weakest.ratio)
            weakest = side;
        any = true;
    }
    if (!any) {
        const QColor there(behind.pixel(centre));
        return {1.0, there, there};
    }
    return weakest;
}

} // namespace

double relativeLuminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor &a, const QColor &b)
{
    const double alpha = a.alphaF();
    const QColor top = a.toRgb();
    const QColor bottom = b.toRgb();
    return QColor::fromRgbF(float(top.redF() * alpha + bottom.redF() * (1 - alpha)),
                            float(top.greenF() * alpha + bottom.greenF() * (1 - alpha)),
                            float(top.blueF() * alpha + bottom.blueF() * (1 - alpha)));
}

QList<Sample> measure(QQuickWindow *window, const QList<QQuickItem *> &scopes)
{
    const QRectF windowArea(QPointF(0, 0), QSizeF(window->size()));
    const auto collectAll = [&] {
        QList<Found> all;
        for (QQuickItem *scope : scopes) {
            if (scope)
                collect(scope, opacityOf(scope), windowArea, all);
        }
        return all;
    };
    // What was just changed may still be moving or fading in (a Behavior, a
    // transition, a list settling): measured once the texts and icons stay
    // where and as they are, or after two seconds (a spinner never does).
    const auto fills = [&] {
        QList<QRgb> all;
        for (QQuickItem *scope : scopes)
            fillColours(scope, all);
        return all;
    };
    QList<Found> found = collectAll();
    QList<QRgb> behindThem = fills();
    QDeadlineTimer still(2000);
    while (!still.hasExpired()) {
        QTest::qWait(50);
        QList<Found> again = collectAll();
        QList<QRgb> behindAgain = fills();
        const bool same = again.size() == found.size() && behindAgain == behindThem
                          && std::equal(found.begin(), found.end(), again.begin(), [](const Found &a, const Found &b) {
                                 return a.item == b.item && a.rect == b.rect && a.color == b.color;
                             });
        found = std::move(again);
        behindThem = std::move(behindAgain);
        if (same)
            break;
    }

    QList<Found> reading, marks, bounds;
    for (const Found &entry : std::as_const(found))
        (entry.kind == Kind::Mark ? marks : entry.kind == Kind::Bounds ? bounds : reading).append(entry);

    const auto grab = [window] { return window->grabWindow().convertToFormat(QImage::Format_RGB32); };
    // As drawn, where an icon in its own colours is read; a text's colour and
    // the parts of controls are read from what is left when others are hidden.
    const bool anyOwnColours = std::any_of(reading.cbegin(), reading.cend(), [](const Found &entry) { return entry.ownColours; });
    const QImage drawn = anyOwnColours ? grab() : QImage();
    // Written through the items' own setters, which leave their bindings in
    // place, and put back once the window is grabbed. A Behavior animates the
    // write, and a binding that updates meanwhile writes the colour back: both
    // are written again until every item is hidden. Texts and icons go first,
    // then the marks of controls, then their bounds; each image is what lies
    // behind the ones hidden last.
    const auto keep = [](const QList<Found> &entries) {
        QList<QVariant> kept;
        for (const Found &entry : entries)
            kept.append(byColour(entry) ? entry.item->property("color") : QVariant(entry.item->opacity()));
        return kept;
    };
    const auto hidden = [](const Found &entry) {
        return byColour(entry) ? entry.item->property("color").value<QColor>().alpha() == 0
                               : entry.item->opacity() == 0;
    };
    const auto hide = [](const Found &entry) {
        if (byColour(entry))
            entry.item->setProperty("color", QColor(Qt::transparent));
        else
            entry.item->setOpacity(0);
    };
    const QList<QVariant> keptReading = keep(reading), keptMarks = keep(marks), keptBounds = keep(bounds);
    settle(reading, hidden, hide);
    const QImage behind = grab();
    settle(marks, hidden, hide);
    const QImage behindMarks = marks.isEmpty() ? behind : grab();
    settle(bounds, hidden, hide);
    const QImage behindBounds = bounds.isEmpty() ? behindMarks : grab();

    const auto put = [](const QList<Found> &entries, const QList<QVariant> &kept) {
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (byColour(entries.at(i)))
                entries.at(i).item->setProperty("color", kept.at(i));
            else
                entries.at(i).item->setOpacity(kept.at(i).toDouble());
        }
    };
    put(bounds, keptBounds);
    put(marks, keptMarks);
    put(reading, keptReading);
    // Behaviors animate the colours back: the next look at the window finds them as they were.
    QDeadlineTimer restored(1000);
    const auto waitRestored = [&restored](const QList<Found> &entries, const QList<QVariant> &kept) {
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const Found &entry = entries.at(i);
            while (!restored.hasExpired()
                   && (byColour(entry)
                           ? entry.item->property("color").value<QColor>().rgba() != kept.at(i).value<QColor>().rgba()
                           : entry.item->opacity() != kept.at(i).toDouble()))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    };
    waitRestored(reading, keptReading);
    waitRestored(marks, keptMarks);
    waitRestored(bounds, keptBounds);
    const double scale = behind.width() / std::max(1.0, windowArea.width());
    const auto toPixels = [scale, &behind](const QRect &rect) {
        return QRect(QPoint(int(rect.left() * scale), int(rect.top() * scale)),
                     QSize(int(rect.width() * scale), int(rect.height() * scale)))
               & behind.rect();
    };

    QList<Sample> samples;
    for (const Found &entry : std::as_const(found)) {
        Sample sample;
        sample.item = entry.name;
        sample.kind = entry.kind;
        sample.isLarge = entry.isLarge;
        sample.required = entry.kind == Kind::Text && !entry.isLarge ? 4.5 : 3.0;
        sample.rect = entry.rect;
        const QRect pixels = toPixels(entry.rect);
        if (pixels.isEmpty())
            continue;

        if (isPart(entry)) {
            // A mark against the indicator under it, the bounds against what
            // is around the control.
            const Edge edge = entry.kind == Kind::Mark ? edgeContrast(behind, behindMarks, pixels)
                                                       : edgeContrast(behindMarks, behindBounds, pixels);
            sample.ratio = edge.ratio;
            sample.foreground = edge.foreground;
            sample.background = edge.background;
        } else if (entry.ownColours) {
            // The pixel where the icon stands out most from what is behind it.
            double best = 1.0;
            QColor foreground = QColor(behind.pixel(pixels.topLeft()));
            QColor background = foreground;
            for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
                for (int x = pixels.left(); x <= pixels.right(); ++x) {
                    const QColor front(drawn.pixel(x, y));
                    const QColor back(behind.pixel(x, y));
                    const double ratio = contrastRatio(front, back);
                    if (ratio > best) {
                        best = ratio;
                        foreground = front;
                        background = back;
                    }
                }
            }
            sample.ratio = best;
            sample.foreground = foreground;
            sample.background = background;
        } else {
            struct Pixel {
                double ratio;
                QRgb background;
            };
            QList<Pixel> all;
            all.reserve(pixels.width() * pixels.height());
            for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
                for (int x = pixels.left(); x <= pixels.right(); ++x) {
                    const QColor back(behind.pixel(x, y));
                    all.append({contrastRatio(over(entry.color, back), back), behind.pixel(x, y)});
                }
            }
            const qsizetype at = qsizetype(double(all.size() - 1) * worstShare);
            std::nth_element(all.begin(), all.begin() + at, all.end(),
                             [](const Pixel &a, const Pixel &b) { return a.ratio < b.ratio; });
            sample.ratio = all.at(at).ratio;
            sample.background = QColor(all.at(at).background);
            sample.foreground = over(entry.color, sample.background);
        }
        samples.append(sample);
    }
    return samples;
}

QString line(const Sample &sample, const QString &where)
{
    const QString kind = sample.kind == Kind::Icon     ? QStringLiteral("icon ")
                         : sample.kind == Kind::Bounds ? QStringLiteral("control bounds ")
                         : sample.kind == Kind::Mark   ? QStringLiteral("control mark ")
                                                       : QStringLiteral("text ");
    return QStringLiteral("%1 | %2%3: %4:1, needs %5:1 (%6 on %7)")
        .arg(where, kind, sample.item)
        .arg(sample.ratio, 0, 'f', 2)
        .arg(sample.required, 0, 'f', 1)
        .arg(sample.foreground.name(), sample.background.name());
}

QStringList failures(const QList<Sample> &samples, const QString &where)
{
    QStringList lines;
    for (const Sample &sample : samples) {
        if (!sample.passes())
            lines << line(sample, where);
    }
    return lines;
}

QString counts(const QList<Sample> &samples)
{
    const auto icons = std::count_if(samples.begin(), samples.end(), [](const Sample &s) { return s.isIcon(); });
    const auto parts = std::count_if(samples.begin(), samples.end(), [](const Sample &s) { return s.isControl(); });
    return QStringLiteral("%1 texts, %2 icons, %3 control parts").arg(samples.size() - icons - parts).arg(icons).arg(parts);
}

} // namespace ContrastProbe
