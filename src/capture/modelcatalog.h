#pragma once

#include <QList>
#include <QString>

// The whisper GGML English models the application can fetch. The hosting
// service names the quantised files "..._0.bin"; on disk they keep the
// catalogue name ("ggml-base.en-q8.bin"), which is what the presence test
// and the speech context look for.
namespace ModelCatalog {

struct Entry {
    QString name;            // "base.en-q8"
    QString remoteFileName;  // "ggml-base.en-q8_0.bin"
    int approximateSizeMB;   // 82
};

// The thirteen models, sorted by name (the order the model screen lists them in).
const QList<Entry> &entries();
const Entry *find(const QString &name); // exact, case-sensitive; nullptr when not catalogued
bool contains(const QString &name);

// "ggml-" + name + ".bin", for any name.
QString localFileName(const QString &name);

// The catalogue size in MB; 148 for a name outside the catalogue.
int approximateSizeMB(const QString &name);

} // namespace ModelCatalog
