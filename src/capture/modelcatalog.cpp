/*
 * Holds the fixed table of fetchable models and looks entries up by exact name. The on-disk file
 * name is built from the catalogue name, and differs from the remote name for the quantised
 * models.
 */
#include "capture/modelcatalog.h"

namespace ModelCatalog {

const QList<Entry> &entries()
{
    // Kept sorted by name; the last field is the size in MB, e.g. 82 for base.en-q8.
    static const QList<Entry> table = {
        {QStringLiteral("base.en"), QStringLiteral("ggml-base.en.bin"), 148},
        {QStringLiteral("base.en-q8"), QStringLiteral("ggml-base.en-q8_0.bin"), 82},
        {QStringLiteral("large-v3"), QStringLiteral("ggml-large-v3.bin"), 3100},
        {QStringLiteral("large-v3-q5"), QStringLiteral("ggml-large-v3-q5_0.bin"), 1080},
        {QStringLiteral("large-v3-turbo"), QStringLiteral("ggml-large-v3-turbo.bin"), 1620},
        {QStringLiteral("large-v3-turbo-q5"), QStringLiteral("ggml-large-v3-turbo-q5_0.bin"), 574},
        {QStringLiteral("large-v3-turbo-q8"), QStringLiteral("ggml-large-v3-turbo-q8_0.bin"), 874},
        {QStringLiteral("medium.en"), QStringLiteral("ggml-medium.en.bin"), 1530},
        {QStringLiteral("medium.en-q8"), QStringLiteral("ggml-medium.en-q8_0.bin"), 823},
        {QStringLiteral("small.en"), QStringLiteral("ggml-small.en.bin"), 488},
        {QStringLiteral("small.en-q8"), QStringLiteral("ggml-small.en-q8_0.bin"), 264},
        {QStringLiteral("tiny.en"), QStringLiteral("ggml-tiny.en.bin"), 78},
        {QStringLiteral("tiny.en-q8"), QStringLiteral("ggml-tiny.en-q8_0.bin"), 44},
    };
    return table;
}

const Entry *find(const QString &name)
{
    for (const Entry &entry : entries()) {
        // Plain QString equality, so "Base.en" finds nothing.
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

bool contains(const QString &name)
{
    return find(name) != nullptr;
}

QString localFileName(const QString &name)
{
    // "base.en-q8" gives "ggml-base.en-q8.bin", not the remote "ggml-base.en-q8_0.bin".
    return QStringLiteral("ggml-") + name + QStringLiteral(".bin");
}

int approximateSizeMB(const QString &name)
{
    const Entry *entry = find(name);
    // The fallback is the same 148 that base.en has in the table.
    return entry ? entry->approximateSizeMB : 148;
}

} // namespace ModelCatalog
