#pragma once

#include "theme/thememanager.h"

#include <QColor>
#include <QString>

// The four colour roles of the chat box and its bubbles, fixed per palette
// (System draws in the desktop's Light or Dark one), and the bubble colours
// made from them.
struct ChatPalette {
    QColor primaryText;
    QColor secondaryText;
    QColor accent;
    QColor assistantSurface;

    static ChatPalette forPalette(ThemeManager::Palette palette);

    struct Bubble {
        QColor fill;
        QColor border;
        QColor text;
        bool operator==(const Bubble &) const = default;
    };
    // The user's bubble in the accent colour (outlined when its id marks an
    // agent suggestion), a suggestion's in a tint of it, the agent's on the
    // assistant surface.
    Bubble bubble(bool isFromUser, const QString &messageId) const;
};
