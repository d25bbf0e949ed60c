#pragma once

#include <QString>

// Captures from the running sound server for `seconds` while clicks play into
// the default output (and into microphoneSink, when given, which feeds the
// default input) and prints the samples per second, the block sizes and the
// output-to-app latency of each stream.
int runServerBench(int seconds, const QString &microphoneSink);
