#pragma once

#include "account/thememanager.h"

#include <QColor>
#include <QString>

// The four colour roles of the chat box and its bubbles, fixed per theme
// (System takes the Dark values whatever the desktop shows), and the bubble
// colours made from them.
struct ChatPalette {
    QColor primaryText;
    QColor secondaryText;
    QColor accent;
    QColor assistantSurface;

    static ChatPalette forTheme(ThemeManager::AppTheme theme);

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
