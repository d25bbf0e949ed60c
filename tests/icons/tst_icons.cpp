// The icon table: every symbol the views may ask for draws a bundled SVG.
#include <QImage>
#include <QtTest>

#include "ui/icons/icons.h"

// Checks the icon table two ways: each listed symbol resolves to a bundled image that loads, and
// an unknown symbol yields an empty URL.
class IconsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everySymbolDrawsABundledSvg()
    {
        Icons icons;
        QVERIFY(!Icons::table().isEmpty());
        for (auto it = Icons::table().cbegin(); it != Icons::table().cend(); ++it) {
            const QUrl source = icons.source(it.key());
            QCOMPARE(source.scheme(), QStringLiteral("qrc"));
            // A qrc URL such as qrc:/icons/a.svg has the path /icons/a.svg. Prefixing ':' gives
            // the resource path that QFile and QImage open.
            const QString resource = QLatin1Char(':') + source.path();
            QVERIFY2(QFile::exists(resource), qPrintable(it.key() + QStringLiteral(" -> ") + resource));
            const QImage image(resource);
            QVERIFY2(!image.isNull(), qPrintable(QStringLiteral("cannot draw ") + resource));
        }
    }

    void unknownSymbolDrawsNothing()
    {
        // The warning is expected here, and ignoreMessage swallows it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no icon for the symbol")));
        QCOMPARE(Icons().source(QStringLiteral("no.such.symbol")), QUrl());
    }
};

QTEST_MAIN(IconsTest)
#include "tst_icons.moc"
