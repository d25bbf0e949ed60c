#pragma once

#include <QString>

// Outside text (the backend's, an agent's, a user's) placed into a Markdown
// document the application writes. Whatever that text holds must stay text:
// a line of it that begins with "#", "1.", "-", ">" and the like would
// otherwise turn into a heading, a list item or a quote of its own.
namespace MarkdownText {

// The text with a backslash before every mark that would open a block at the
// start of one of its lines ("\# ", "1\. ", "\- ", "\> ", "\=", "\|", ...);
// nothing else changes. The first line is escaped only when it starts a line
// of the document (startsLine): after "**Zudi ID:** " it cannot open a block.
QString escapeLineStarts(const QString &text, bool startsLine = true);

} // namespace MarkdownText
