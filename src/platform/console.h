#pragma once

#include <QString>
#include <functional>

// Diagnostics are lines on standard output, in the system's own words. Every
// line goes through here so that a test can read what was printed.
namespace Console {
void line(const QString &text);

// Receives every line instead of standard output while set; an empty function
// restores standard output.
using Sink = std::function<void(const QString &)>;
void setSink(Sink sink);
} // namespace Console
