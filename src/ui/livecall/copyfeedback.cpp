/*
 * Backs the tabs' copy button: the theme's and status colours' changed() signals are forwarded as
 * this object's own changed(), so every colour property is re-read when the palette changes.
 * copy() writes the clipboard and raises the feedback flag, and a single-shot timer lowers it
 * again. text(), symbol(), foreground() and background() are all derived on demand from the two
 * flags, m_isEnabled and m_showCopyFeedback.
 */
#include "ui/livecall/copyfeedback.h"

#include "theme/statuscolors.h"
#include "theme/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

CopyFeedback::CopyFeedback(Theme &theme, StatusColors &colors, QObject *parent)
    : QObject(parent), m_theme(theme), m_colors(colors)
{
    connect(&m_theme, &Theme::changed, this, &CopyFeedback::changed);
    connect(&m_colors, &StatusColors::changed, this, &CopyFeedback::changed);
}

void CopyFeedback::setEnabled(bool enabled)
{
    // Returning early on no change keeps changed() from firing, and the QML bindings from
    // re-reading, on every redundant call.
    if (m_isEnabled == enabled)
        return;
    m_isEnabled = enabled;
    Q_EMIT changed();
}

void CopyFeedback::setShowCopyFeedback(bool show)
{
    if (m_showCopyFeedback == show)
        return;
    m_showCopyFeedback = show;
    Q_EMIT changed();
}

QString CopyFeedback::text() const
{
    return m_showCopyFeedback ? QStringLiteral("Copied!") : QStringLiteral("Copy");
}

QString CopyFeedback::symbol() const
{
    return m_showCopyFeedback ? QStringLiteral("checkmark") : QStringLiteral("doc.on.clipboard");
}

QColor CopyFeedback::foreground() const
{
    // Disabled takes precedence over the feedback, so a tab that empties while "Copied!" shows is
    // greyed out at once.
    if (!m_isEnabled)
        return Theme::alpha(m_theme.glass().secondaryText, 0.4);
    if (m_showCopyFeedback)
        return m_colors.statusGreen();
    return m_theme.glass().secondaryText;
}

QColor CopyFeedback::background() const
{
    if (!m_isEnabled)
        return Theme::alpha(m_theme.glass().inset, 0.3);
    if (m_showCopyFeedback)
        return Theme::alpha(m_colors.statusGreen(), 0.2);
    return Theme::alpha(m_theme.glass().inset, 0.8);
}

void CopyFeedback::copy(const QString &document)
{
    // The clipboard pointer is checked before use; the feedback below still shows when there is
    // none.
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(document);
    }
    setShowCopyFeedback(true);
    // With this as context, the timer's lambda is dropped if the object is destroyed first.
    QTimer::singleShot(m_duration, this, [this] { setShowCopyFeedback(false); });
}
