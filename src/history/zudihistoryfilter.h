#pragma once

#include "history/userzudidata.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The orders the call-history table offers.
enum class ZudiSortOrder { DateDescending, DateAscending, Duration, Status };

// What the call-history table shows of a list of calls: the calls a search
// keeps, in the chosen order. Pure functions of the list, safe to run off the
// main thread.
namespace ZudiHistoryFilter {

// The values the orders compare, worked out once per list: a call's instant
// (its createdAt parsed; none when it does not parse), its duration and its
// status as code points after canonical composition.
struct SortKeys {
    QList<std::optional<qint64>> instants;
    QList<double> durations;
    QList<QList<uint>> statuses;
};
std::shared_ptr<const SortKeys> sortKeys(const QList<UserZudiData> &calls);

// Whether the search keeps the call: an empty search keeps every call;
// otherwise the call's id, status, direction or transcript text (as stored)
// contains the text, ignoring case.
bool matches(const UserZudiData &call, const QString &searchText);

// The positions of the kept calls, in order; stable, so calls with equal keys
// keep their order in the list. The dates order by the parsed instant; calls
// whose date does not parse come after the others in either date order. The
// duration is durationSeconds, else zudiDuration, else 0, shortest first.
// Nothing when cancelled() said so part way.
std::optional<QList<int>> apply(const QList<UserZudiData> &calls, const SortKeys &keys, const QString &searchText,
                                ZudiSortOrder order, const std::function<bool()> &cancelled = {});

} // namespace ZudiHistoryFilter
