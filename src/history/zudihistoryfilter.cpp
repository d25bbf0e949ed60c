/*
 * Works out per-list sort keys once, so repeated searches and order changes compare stored values
 * instead of parsing dates again; apply filters calls by position and sorts the kept positions
 * with those keys. The keys are positional: they index calls by position in the list they were
 * built from, and must only be passed with that same list.
 */
#include "history/zudihistoryfilter.h"

#include <algorithm>
#include <cmath>

std::shared_ptr<const ZudiHistoryFilter::SortKeys> ZudiHistoryFilter::sortKeys(const QList<UserZudiData> &calls)
{
    auto keys = std::make_shared<SortKeys>();
    keys->instants.reserve(calls.size());
    keys->durations.reserve(calls.size());
    keys->statuses.reserve(calls.size());
    for (const UserZudiData &call : calls) {
        keys->instants.append(ZudiDates::instantOf(call.createdAt));
        // Falls back from durationSeconds to zudiDuration to 0; NaN becomes 0 so the comparison
        // stays a strict weak order. Example: no durationSeconds and a zudiDuration of 42.5 gives
        // 42.5.
        const double duration = call.durationSeconds.value_or(call.zudiDuration.value_or(0.0));
        keys->durations.append(std::isnan(duration) ? 0.0 : duration);
        // Composed form makes a precomposed accent and its decomposed spelling compare equal; the
        // order is by code point, not by locale.
        keys->statuses.append(call.status.normalized(QString::NormalizationForm_C).toUcs4());
    }
    return keys;
}

bool ZudiHistoryFilter::matches(const UserZudiData &call, const QString &searchText)
{
    if (searchText.isEmpty())
        return true;
    if (call.id.contains(searchText, Qt::CaseInsensitive) || call.status.contains(searchText, Qt::CaseInsensitive)
        || call.direction.contains(searchText, Qt::CaseInsensitive))
        return true;
    return call.transcription && call.transcription->text
        && call.transcription->text->contains(searchText, Qt::CaseInsensitive);
}

std::optional<QList<int>> ZudiHistoryFilter::apply(const QList<UserZudiData> &calls, const SortKeys &keys,
                                                   const QString &searchText, ZudiSortOrder order,
                                                   const std::function<bool()> &cancelled)
{
    QList<int> rows;
    rows.reserve(calls.size());
    for (qsizetype i = 0; i < calls.size(); ++i) {
        // The cancel check runs only at positions 0, 256, 512 and so on, to keep its cost low, and
        // once more before sorting.
        if (cancelled && (i & 255) == 0 && cancelled())
            return std::nullopt;
        if (matches(calls.at(i), searchText))
            rows.append(int(i));
    }
    if (cancelled && cancelled())
        return std::nullopt;

    const auto byInstant = [&keys](bool newestFirst) {
        return [&keys, newestFirst](int a, int b) {
            const auto &x = keys.instants.at(a);
            const auto &y = keys.instants.at(b);
            // Two undated calls compare equal and keep their list order; a dated call precedes an
            // undated one in both directions. Example: instants {5, none, 3} newest first give
            // rows 0, 2, 1.
            if (!x || !y)
                return x.has_value() && !y.has_value(); // undated calls last
            return newestFirst ? *y < *x : *x < *y;
        };
    };
    switch (order) {
    case ZudiSortOrder::DateDescending:
        std::stable_sort(rows.begin(), rows.end(), byInstant(true));
        break;
    case ZudiSortOrder::DateAscending:
        std::stable_sort(rows.begin(), rows.end(), byInstant(false));
        break;
    case ZudiSortOrder::Duration:
        std::stable_sort(rows.begin(), rows.end(),
                         [&keys](int a, int b) { return keys.durations.at(a) < keys.durations.at(b); });
        break;
    case ZudiSortOrder::Status:
        std::stable_sort(rows.begin(), rows.end(), [&keys](int a, int b) {
            const QList<uint> &x = keys.statuses.at(a);
            const QList<uint> &y = keys.statuses.at(b);
            // A status that is a prefix of another sorts first, since the shorter sequence
            // compares lower.
            return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
        });
        break;
    }
    return rows;
}
