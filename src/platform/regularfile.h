#pragma once

#include <QFile>
#include <QString>

// Files the app reads from its own folders, where anything may stand at a
// path: opening a FIFO for reading waits for a writer that may never come, and
// a device may never end. Only a regular file (or a link to one) is opened,
// and the open itself never waits.
namespace RegularFile {

// Opens the file at path for reading into file. False when nothing can be
// opened there or it is not a regular file; why says which.
bool openForReading(QFile &file, const QString &path, QString *why = nullptr);

// Removes whatever stands at path: a file of any kind, a link (never what it
// points to) or a folder with everything in it. True when nothing is left.
bool remove(const QString &path);

} // namespace RegularFile
