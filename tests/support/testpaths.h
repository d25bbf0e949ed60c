#pragma once

#include <QDir>
#include <QString>

// Where tests find their fixtures.
namespace TestPaths {
// The whisper material (models, clips, golden outputs), generated into the
// build tree from tests/data/whisper; LUMENQUAY_WHISPER_FIXTURES points
// elsewhere (a folder of the same layout). Empty when absent.
inline QString whisperFixtures()
{
    QString dir = qEnvironmentVariable("LUMENQUAY_WHISPER_FIXTURES");
    if (dir.isEmpty())
        dir = QStringLiteral(LUMENQUAY_WHISPER_FIXTURES);
    return QDir(dir).exists() ? QDir(dir).absolutePath() : QString();
}

// Test data kept in the repository (tests/data).
inline QString data(const QString &relative)
{
    return QDir(QStringLiteral(LUMENQUAY_TEST_DATA_DIR)).filePath(relative);
}
} // namespace TestPaths
