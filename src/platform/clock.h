#pragma once

#include <QDateTime>

// Wall-clock time for the capture pipeline's timing rules (chunk interval,
// level-meter debounce, call duration). Tests drive a fake one.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};
