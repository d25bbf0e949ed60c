#pragma once

#include "theme/thememanager.h"
#include "contrastprobe.h"
#include "quickitems.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QVariantMap>
#include <memory>

// Where a contrast test draws: the application's own window (its theme
// background, type and control palette), offscreen, with the theme and the
// desktop's light or dark appearance of the test row applied to the shared
// theme manager, and a page made inside it from QML.
//
// Every contrast test runs its cases in the five appearances a user can meet
// (appearanceRows()): Light, Dark and Sepia each on a desktop of the other
// lightness, so that none of them can follow the desktop unnoticed, and System
// on a light and on a dark desktop. Each row also changes the appearance while
// a page, sheet or window is shown (flip()): Light to Dark, Dark to Light,
// Sepia to Dark, and under System the desktop turning dark or light; and back.
// A colour worked out once and kept (a colour without a notification of the
// palette's change) stays behind and is measured in the wrong palette.
class ContrastStage
{
public:
    ContrastStage();
    ~ContrastStage();

    // The columns "theme" and "desktopDark" and one row per appearance.
    static void appearanceRows();
    // The shared theme manager in that theme over a desktop of that lightness,
    // applied before it returns.
    static void apply(ThemeManager::AppTheme theme, bool desktopDark);
    // Applies the current row's appearance.
    static void applyRow();
    // Changes the appearance to the row's other one while the window is shown
    // (the theme, or the desktop under System), or back to the row's own.
    // What the change starts (a colour fading to the new palette) runs on:
    // check() waits for it.
    static void flip();
    // The appearance now: the row's name, or the change that led to it.
    static QString appearance();
    // Waits until no animation runs (a transition a change started), as long
    // as the longest transition at most (a spinner never stops).
    static void settleAnimations();

    QQmlEngine &engine() { return *m_engine; }

    // Opens the window at its size and makes the QML item in it, given its
    // properties, at the page's place: inset by the window's page margin.
    // Null (with the errors printed) when the QML does not load.
    QQuickItem *show(const QByteArray &qml, const QVariantMap &properties = {}, const QSize &size = QSize(1360, 1000),
                     int margin = 20);
    // Opens a window of the application made by the QML (the mini window).
    QQuickWindow *showWindow(const QByteArray &qml, const QVariantMap &properties);

    QQuickWindow *window() const { return m_window; }
    QQuickItem *page() const { return m_page; }
    // The layer where sheets and alerts of the window open.
    QQuickItem *overlay() const;
    // An item of that name is on screen (in the page, a sheet or an alert).
    bool shows(const QString &objectName) const;
    // A popup (a sheet, an alert, a menu) of the page or the window by name.
    QObject *popup(const QString &objectName) const;
    // Waits until the popup has opened, its entering transition over; opens it
    // first when asked.
    static bool waitOpened(QObject *popup, bool open = false);
    bool waitOpened(const QString &popupName) const { return waitOpened(popup(popupName)); }
    // Closes it and waits until it has gone.
    static bool close(QObject *popup);

    // Measures the texts, icons and control parts inside the scopes (the page
    // when none), prints how many for the appearance, and returns the
    // failures, each naming the case, the appearance, the item and its ratio.
    QStringList check(const QString &what, QList<QQuickItem *> scopes = {});
    // Measures, changes the appearance while it is shown (flip()) and
    // measures again: what is shown next opens in the other appearance.
    QStringList checkAndFlip(const QString &what, const QList<QQuickItem *> &scopes = {});

private:
    std::unique_ptr<QQmlEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_page = nullptr;
    std::unique_ptr<QObject> m_root;
};

// Fails the test when any text, icon or control part fell short, each printed on its own
// line (a test message is cut short).
#define CONTRAST_VERIFY(failures)                                                                                  \
    do {                                                                                                           \
        for (const QString &contrastFailure_ : (failures))                                                         \
            qWarning().noquote() << contrastFailure_;                                                              \
        QVERIFY2((failures).isEmpty(),                                                                             \
                 qPrintable(QStringLiteral("%1 texts, icons and control parts below their contrast, listed above").arg((failures).size()))); \
    } while (false)

