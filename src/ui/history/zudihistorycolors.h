#pragma once

#include "theme/thememanager.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;
class StatusColors;

// The colour roles of the call-history views, chosen by the palette the theme
// draws with (System: the desktop's Light or Dark), and the standard colours
// the views name (red, orange, green, blue, gray).
class ZudiHistoryColors : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor sheetBackground READ sheetBackground NOTIFY changed)
    Q_PROPERTY(QColor primaryText READ primaryText NOTIFY changed)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor field READ field NOTIFY changed)
    Q_PROPERTY(QColor rowSurface READ rowSurface NOTIFY changed)
    Q_PROPERTY(QColor border READ border NOTIFY changed)
    Q_PROPERTY(QColor red READ red NOTIFY changed)
    Q_PROPERTY(QColor orange READ orange NOTIFY changed)
    Q_PROPERTY(QColor green READ green NOTIFY changed)
    Q_PROPERTY(QColor blue READ blue NOTIFY changed)
    Q_PROPERTY(QColor gray READ gray NOTIFY changed)
    Q_PROPERTY(QColor secondaryLabel READ secondaryLabel NOTIFY changed)

public:
    struct Roles {
        QColor sheetBackground, primaryText, secondaryText, accent, field, rowSurface, border;
    };

    ZudiHistoryColors(ThemeManager &themes, StatusColors &standard, QObject *parent = nullptr);
    static ZudiHistoryColors *create(QQmlEngine *, QJSEngine *);

    // The roles of a palette; the accent of every palette but Sepia is blue.
    static Roles roles(ThemeManager::Palette palette, const QColor &blue);
    // The design's values, before text is made readable on the palette.
    static Roles designed(ThemeManager::Palette palette, const QColor &blue);

    QColor sheetBackground() const { return current().sheetBackground; }
    QColor primaryText() const { return current().primaryText; }
    QColor secondaryText() const { return current().secondaryText; }
    QColor accent() const { return current().accent; }
    QColor field() const { return current().field; }
    QColor rowSurface() const { return current().rowSurface; }
    QColor border() const { return current().border; }
    QColor red() const;
    QColor orange() const;
    QColor green() const;
    QColor blue() const;
    QColor gray() const;
    QColor secondaryLabel() const;

Q_SIGNALS:
    void changed();

private:
    Roles current() const;

    ThemeManager &m_themes;
    StatusColors &m_standard;
};
