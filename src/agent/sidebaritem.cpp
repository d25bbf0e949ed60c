/*
 * Maps the sidebar entries to their titles and back; the reverse lookup walks allSidebarItems()
 * and compares each rawValue(), so both directions stay in step through that one list.
 */
#include "agent/sidebaritem.h"

QString rawValue(SidebarItem item)
{
    switch (item) {
    case SidebarItem::zudiControl: return QStringLiteral("Zudi Control");
    case SidebarItem::zudiHistory: return QStringLiteral("Zudi History");
    case SidebarItem::integrations: return QStringLiteral("Integrations");
    case SidebarItem::settings: return QStringLiteral("Settings");
    }
    // Reached only for a value outside the four enumerators, such as one cast from an integer, and
    // then gives an empty string.
    return QString();
}

QList<SidebarItem> allSidebarItems()
{
    return {SidebarItem::zudiControl, SidebarItem::zudiHistory, SidebarItem::integrations, SidebarItem::settings};
}

std::optional<SidebarItem> sidebarItemFromRawValue(const QString &text)
{
    for (SidebarItem item : allSidebarItems()) {
        if (rawValue(item) == text)
            return item;
    }
    return std::nullopt;
}
