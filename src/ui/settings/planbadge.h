#pragma once

#include "theme/statuscolors.h"
#include "account/usermodel.h"

#include <QString>
#include <optional>

// How the user's plan is shown: the profile's badge (paid plans only) and the
// account panel's (every plan, the free one included).
struct PlanBadge
{
    QString label;
    QString symbol; // empty where the badge has none
    StatusColors::Tone tone = StatusColors::Tone::Gray;

    // The Profile section's badge; none without a paid plan.
    static std::optional<PlanBadge> profile(const std::optional<SubscriptionType> &plan);
    // The account panel's badge: "Free Mode" in gray without a paid plan.
    static PlanBadge sidebar(const std::optional<SubscriptionType> &plan);
    // "Pro", "Plus", "Enterprise".
    static QString planLabel(SubscriptionType plan);
    // What analytics calls the plan: its raw value, "free" without one.
    static QString analyticsValue(const std::optional<SubscriptionType> &plan);
};
