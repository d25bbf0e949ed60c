#pragma once

#include "history/userzudidata.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

// A call that ended in this session, as far as the device knows it: the id
// the backend session gave it (none when the session never confirmed the
// call) and when it started. It tells whether a list from the backend holds
// that call yet: by the id when there is one, otherwise by a call created no
// earlier than the start (less the clocks' allowance). Knowing neither, any
// list asked for after the end counts as holding it.
struct ZudiEndedCall
{
    std::optional<QString> id;
    std::optional<QDateTime> startTime;

    // How far the backend's clock may be behind this machine's when the call
    // is recognised by its start.
    static constexpr std::chrono::seconds clockAllowance{30};

    bool isListedIn(const QList<UserZudiData> &calls) const;
};
