/*
 * Maps an optional subscription to the badge the profile draws, the badge the account panel draws
 * and the name analytics receives. Every label is built from the subscription's raw value.
 */
#include "ui/settings/planbadge.h"

std::optional<PlanBadge> PlanBadge::profile(const std::optional<SubscriptionType> &plan)
{
    if (!plan)
        return std::nullopt;
    switch (*plan) {
    case SubscriptionType::pro:
        return PlanBadge{planLabel(*plan), QStringLiteral("star.fill"), StatusColors::Tone::Blue};
    case SubscriptionType::plus:
        return PlanBadge{planLabel(*plan), QStringLiteral("star.circle.fill"), StatusColors::Tone::Purple};
    case SubscriptionType::enterprise:
        return PlanBadge{planLabel(*plan), QStringLiteral("crown.fill"), StatusColors::Tone::Orange};
    }
    // Reached only by a value outside the three enumerators, which gets no badge.
    return std::nullopt;
}

PlanBadge PlanBadge::sidebar(const std::optional<SubscriptionType> &plan)
{
    if (!plan)
        return PlanBadge{QStringLiteral("Free Mode"), QString(), StatusColors::Tone::Gray};
    return PlanBadge{planLabel(*plan), QString(), StatusColors::Tone::Blue};
}

QString PlanBadge::planLabel(SubscriptionType plan)
{
    const QString raw = rawValue(plan);
    // Only the first character is capitalised, so a raw value such as "plus" becomes "Plus" and an
    // empty one stays empty.
    return raw.left(1).toUpper() + raw.mid(1);
}

QString PlanBadge::analyticsValue(const std::optional<SubscriptionType> &plan)
{
    return plan ? rawValue(*plan) : QStringLiteral("free");
}
