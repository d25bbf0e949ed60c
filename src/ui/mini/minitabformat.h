#pragma once

#include <QString>

// What the mini window's analysis tabs share: a list cut to its first four
// entries with a line that counts the rest, and the empty state's wording.
namespace MiniTabFormat {
constexpr int shownEntries = 4;

// How many rows a list of this length shows.
int shownCount(qsizetype count);
// "+ N more<suffix>" for a list of 5 or more; empty otherwise. There is no
// singular: one entry left out still reads "more insights".
QString moreLine(qsizetype count, const QString &suffix);

struct EmptyState {
    QString symbol;
    QString text;
};
// The tab's own symbol and text during a call; its symbol and "No active call" without one.
EmptyState emptyState(bool isLive, const QString &liveSymbol, const QString &liveText, const QString &idleSymbol);
} // namespace MiniTabFormat
