// A Qt Quick test whose QML prints warnings, run by tst_ownqmlwarnings to see
// which of them fail it. Not a test of its own.
#include <QtQuickTest>

class Setup : public QObject
{
    Q_OBJECT
};

QUICK_TEST_MAIN_WITH_SETUP(ownqmlwarnings_probe, Setup)
#include "ownqmlwarningsquickprobe.moc"
