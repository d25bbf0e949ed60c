#pragma once

#include <QList>
#include <QString>
#include <optional>

// The main window's sidebar entries; the raw values are also the row titles and
// the navigation destinations.
enum class SidebarItem { zudiControl, zudiHistory, integrations, settings };

QString rawValue(SidebarItem item);
// Exactly the four titles, case and spaces as written.
std::optional<SidebarItem> sidebarItemFromRawValue(const QString &rawValue);
QList<SidebarItem> allSidebarItems();
