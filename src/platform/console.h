#pragma once

#include <QString>
#include <functional>

// The application's console lines ("✅ ...", "❌ [Component] ...") go to
// standard output exactly as written, one per call, from any thread.
namespace Console {
void print(const QString &line);

// Tests capture the lines; a null sink restores standard output.
using Sink = std::function<void(const QString &line)>;
void setSink(Sink sink);
} // namespace Console
