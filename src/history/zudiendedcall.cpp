#include "history/zudiendedcall.h"

#include "history/zudidisplaycontext.h"

#include <algorithm>

bool ZudiEndedCall::isListedIn(const QList<UserZudiData> &calls) const
{
    if (id) {
        return std::any_of(calls.cbegin(), calls.cend(), [this](const UserZudiData &call) { return call.id == *id; });
    }
    if (startTime) {
        // Every earlier call of the user ended before this one started, so
        // only this one (or a later one) was created after its start.
        const qint64 earliest =
            startTime->toMSecsSinceEpoch() - std::chrono::milliseconds(clockAllowance).count();
        return std::any_of(calls.cbegin(), calls.cend(), [earliest](const UserZudiData &call) {
            const std::optional<qint64> created = ZudiDates::instantOf(call.createdAt);
            return created && *created >= earliest;
        });
    }
    return true;
}
