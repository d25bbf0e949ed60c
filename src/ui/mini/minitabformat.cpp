/*
 * Shared list cutting and empty-state wording for the mini window's tabs.
 */
#include "ui/mini/minitabformat.h"

#include <algorithm>

namespace MiniTabFormat {

int shownCount(qsizetype count)
{
    // A negative count shows nothing; anything above four shows four.
    return int(std::clamp<qsizetype>(count, 0, shownEntries));
}

QString moreLine(qsizetype count, const QString &suffix)
{
    if (count <= shownEntries)
        return QString();
    // Seven entries give "+ 3" followed by the suffix.
    return QStringLiteral("+ %1").arg(count - shownEntries) + suffix;
}

EmptyState emptyState(bool isLive, const QString &liveSymbol, const QString &liveText, const QString &idleSymbol)
{
    if (isLive)
        return {liveSymbol, liveText};
    return {idleSymbol, QStringLiteral("No active call")};
}

} // namespace MiniTabFormat
