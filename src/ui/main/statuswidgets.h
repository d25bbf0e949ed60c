#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;
class StatusColors;

// The rules of the one-fact widgets (StatusIndicator, StatusTile,
// CompactAudioLevelIndicator): which label, which state colour, how many level
// bars are lit.
class StatusWidgets : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int barCount READ barCount CONSTANT)

public:
    static constexpr int levelBarCount = 20;
    // The level that lights every bar: the meter's level is far below 1.
    static constexpr float levelScale = 50.0f;
    // The meter shows a new level at most this often (about 15 times a
    // second), without a fade: each update is one frame, and on a machine
    // drawing in software a frame of the window costs several milliseconds.
    static constexpr int levelRefreshIntervalMs = 66;

    explicit StatusWidgets(StatusColors &colors, QObject *parent = nullptr);
    static StatusWidgets *create(QQmlEngine *, QJSEngine *);

    int barCount() const { return levelBarCount; }

    // level x 50 clamped to 0...1; negative and not-a-number levels count as 0.
    Q_INVOKABLE static float normalizedLevel(float level);
    // Bar index is lit while index / 20 is below the normalised level.
    Q_INVOKABLE static bool isBarLit(int index, float level);
    Q_INVOKABLE static int litBarCount(float level);

    Q_INVOKABLE static QString indicatorText(bool isActive, const QString &activeText, const QString &inactiveText);
    // Green for an active or positive state, red otherwise.
    Q_INVOKABLE QColor stateColor(bool positive) const;

private:
    StatusColors &m_colors;
};
