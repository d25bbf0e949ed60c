#pragma once

#include <QDateTime>
#include <QString>

// A short phrase for how far a date lies from now, in its largest fitting
// unit with abbreviated unit names: "5 min. ago", "in 4 min.", "2 hr. ago",
// "3 days ago", "1 wk. ago", "2 mo. ago", "1 yr. ago", "now".
namespace RelativeTimeFormat {
QString abbreviated(const QDateTime &date, const QDateTime &now);
}
