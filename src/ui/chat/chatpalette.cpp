#include "ui/chat/chatpalette.h"

#include "theme/designtokens.h"
#include "ui/chat/chatformat.h"

ChatPalette ChatPalette::forPalette(ThemeManager::Palette palette)
{
    // The chat's roles are the card's own colours: its text, its link colour
    // (system blue, or the Sepia brown) and its inset surface.
    const GlassPalette glass = GlassPalette::forPalette(palette);
    return ChatPalette{glass.primaryText, glass.secondaryText, glass.link, glass.base};
}

ChatPalette::Bubble ChatPalette::bubble(bool isFromUser, const QString &messageId) const
{
    using DesignTokens::withOpacity;
    switch (ChatFormat::bubbleKind(isFromUser, messageId)) {
    case ChatFormat::BubbleKind::User:
        return {DesignTokens::fillUnderWhite(accent),
                ChatFormat::isAgentSuggestionId(messageId) ? withOpacity(accent, 0.3) : QColor(Qt::transparent),
                QColor(Qt::white)};
    case ChatFormat::BubbleKind::Suggestion:
        return {withOpacity(accent, 0.1), withOpacity(accent, 0.3), primaryText};
    case ChatFormat::BubbleKind::Assistant:
        break;
    }
    return {assistantSurface, QColor(Qt::transparent), primaryText};
}
