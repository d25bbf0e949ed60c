// The Audio section over the device manager: the picker's items, the status
// card, which choices reach selectDevice() and the capture side, first with a
// scripted device list, then against the test environment's PulseAudio while
// devices come and go.
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include "../capture/capturefakes.h"
#include "capture/audiodevicemanager.h"
#include "platform/appnotifications.h"
#include "platform/pulseaudiodevicelist.h"
#include "ui/settings/audiosection.h"

// Registered so these types can be used as QTest data columns and fetched with QFETCH.
Q_DECLARE_METATYPE(AudioSection::StatusCard)
Q_DECLARE_METATYPE(AudioDeviceList::Device)

namespace {
using Device = AudioDeviceList::Device;

// The fourth Device field is left at 0 in every test device.
Device device(const QString &id, const QString &name, bool isDefault = false, const QString &maker = {})
{
    return Device{id, name, maker, 0, isDefault};
}

// Display names of the picker items in order. When the list is empty, the picker holds one
// placeholder item, "No devices found".
QStringList names(const AudioSection &section)
{
    QStringList list;
    for (const QVariant &item : section.pickerItems())
        list << item.toMap().value("displayName").toString();
    return list;
}

// Ids of the picker items in order. followsPulseAudio() uses them to find a device's row index.
QStringList ids(const AudioSection &section)
{
    QStringList list;
    for (const QVariant &item : section.pickerItems())
        list << item.toMap().value("id").toString();
    return list;
}

// The first argument of audioDeviceChanged, read as an AudioDevice. Yields an empty id if the
// signal carried no arguments.
QString announcedId(const QList<QVariant> &arguments)
{
    return arguments.value(0).value<AudioDevice>().id;
}

// Runs pactl synchronously for up to 10 seconds. Returns false on a time-out or a non-zero exit
// code. When output is wanted, it receives trimmed stdout; for load-module, that is the module
// index later passed to unload-module.
bool pactl(const QStringList &arguments, QString *output = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return false;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return true;
}

// A source that is not a monitor: on PipeWire a null sink of the virtual
// source class; PulseAudio knows no such class and has a null source.
QString loadVirtualSource(const QString &name)
{
    // Returns the loaded module's index, or an empty string when both attempts fail. Callers check
    // for empty before using it.
    QString module;
    if (pactl({"load-module", "module-null-sink", "media.class=Audio/Source/Virtual", "sink_name=" + name,
               "sink_properties=device.description=" + name}, &module))
        return module;
    if (pactl({"load-module", "module-null-source", "source_name=" + name}, &module))
        return module;
    return {};
}

// Builds a manager over a scripted device list and attaches a section to it. The manager starts a
// refresh on construction that finishes asynchronously, so tests call settle() before reading the
// section.
struct Rig {
    // Ownership passes to the manager at construction. The raw pointer is kept only so tests can
    // script later enumerations, as failedEnumerationKeepsTheList() does.
    FakeDeviceList *list = new FakeDeviceList;
    std::unique_ptr<AudioDeviceManager> manager;
    // Declared after the manager, so the section is destroyed first and never outlives the manager
    // it points at.
    AudioSection section;

    explicit Rig(std::vector<Device> devices, const QString &stored = {})
    {
        list->setDevices(std::move(devices));
        // The stored choice is written before the manager is built so that its first refresh sees
        // it. An empty value removes any choice left by an earlier row.
        if (stored.isEmpty())
            QSettings().remove("selectedAudioDevice");
        else
            QSettings().setValue("selectedAudioDevice", stored);
        manager = std::make_unique<AudioDeviceManager>(std::unique_ptr<AudioDeviceList>(list));
        section.setManager(manager.get());
    }
    // The spy is created only here and waits up to five seconds. This works because the refresh
    // can only finish once the event loop runs inside wait().
    bool settle()
    {
        QSignalSpy finished(manager.get(), &AudioDeviceManager::refreshFinished);
        return finished.wait(5000);
    }
};
} // namespace

class AudioSectionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Points QStandardPaths at its test locations for the whole run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void statusCard_data()
    {
        QTest::addColumn<QList<Device>>("devices");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("index");
        QTest::addColumn<AudioSection::StatusCard>("card");
        QTest::addColumn<QString>("selectedText");
        QTest::addColumn<bool>("isDefault");
        using C = AudioSection::StatusCard;
        const Device usb = device("usb-1", "Yeti", false, "Blue");
        const Device builtIn = device("builtin", "Internal Microphone", true);
        // With no devices and no stored choice, the placeholder item is current at index 0 and the
        // card shows nothing.
        QTest::newRow("no devices, no choice") << QList<Device>{} << "" << QStringList{"No devices found"} << 0
                                               << C::None << "" << false;
        // A stored choice with no devices leaves nothing current (index -1). The card reports the
        // device as missing.
        QTest::newRow("no devices, stored choice") << QList<Device>{} << "usb-1" << QStringList{"No devices found"}
                                                   << -1 << C::Missing << "" << false;
        // The default device is listed first even though it is given second. A device with a maker
        // shows as maker then name, for example "Blue Yeti".
        QTest::newRow("stored default device") << QList<Device>{usb, builtIn} << "builtin"
                                               << QStringList{"Internal Microphone", "Blue Yeti"} << 0 << C::Selected
                                               << "Selected: Internal Microphone" << true;
        QTest::newRow("stored other device") << QList<Device>{usb, builtIn} << "usb-1"
                                             << QStringList{"Internal Microphone", "Blue Yeti"} << 1 << C::Selected
                                             << "Selected: Blue Yeti" << false;
        QTest::newRow("stored device gone") << QList<Device>{usb} << "headset" << QStringList{"Blue Yeti"} << -1
                                            << C::Missing << "" << false;
        // Stored ids match case-sensitively, so "USB-1" does not find "usb-1".
        QTest::newRow("ids compare exactly") << QList<Device>{usb} << "USB-1" << QStringList{"Blue Yeti"} << -1
                                             << C::Missing << "" << false;
    }
    void statusCard()
    {
        QFETCH(QList<Device>, devices);
        QFETCH(QString, stored);
        QFETCH(QStringList, items);
        QFETCH(int, index);
        QFETCH(AudioSection::StatusCard, card);
        QFETCH(QString, selectedText);
        QFETCH(bool, isDefault);

        Rig rig(std::vector<Device>(devices.cbegin(), devices.cend()), stored);
        QVERIFY(rig.settle());
        QCOMPARE(names(rig.section), items);
        QCOMPARE(rig.section.currentIndex(), index);
        QCOMPARE(rig.section.statusCard(), card);
        QCOMPARE(rig.section.selectedText(), selectedText);
        QCOMPARE(rig.section.selectedIsDefault(), isDefault);
        // The first item is marked default exactly when some device is the default, which means
        // the default is always sorted to the top.
        QCOMPARE(rig.section.pickerItems().at(0).toMap().value("isDefault").toBool(),
                 !devices.isEmpty() && std::any_of(devices.cbegin(), devices.cend(), [](const Device &d) { return d.isDefault; }));
    }

    void choosingADevice()
    {
        Rig rig({device("builtin", "Internal Microphone", true), device("usb-1", "Yeti", false, "Blue")}, "builtin");
        QVERIFY(rig.settle());
        QSignalSpy announced(&AppNotifications::instance(), &AppNotifications::audioDeviceChanged);

        // Choosing a new row announces that device once, stores its id and makes it current.
        rig.section.choose(1);
        QCOMPARE(announced.size(), 1);
        QCOMPARE(announcedId(announced.takeFirst()), QStringLiteral("usb-1"));
        QCOMPARE(QSettings().value("selectedAudioDevice").toString(), QStringLiteral("usb-1"));
        QCOMPARE(rig.section.currentIndex(), 1);

        // Choosing the current row again, or an index beyond the items (7 here), announces
        // nothing.
        rig.section.choose(1);
        QVERIFY2(announced.isEmpty(), "picking the chosen device again calls nothing");
        rig.section.choose(7);
        QVERIFY(announced.isEmpty());
    }

    // With no stored choice, the refresh adopts the system default and announces it once. The spy
    // is created before settle() so that the announcement is caught.
    void theDefaultIsTakenAndAnnouncedOnce()
    {
        Rig rig({device("usb-1", "Yeti"), device("builtin", "Internal Microphone", true)});
        QSignalSpy announced(&AppNotifications::instance(), &AppNotifications::audioDeviceChanged);
        QVERIFY(rig.settle());
        QCOMPARE(rig.section.statusCard(), AudioSection::StatusCard::Selected);
        QCOMPARE(announced.size(), 1);
        QCOMPARE(announcedId(announced.first()), QStringLiteral("builtin"));
    }

    void duplicateIdsTakeTheFirst()
    {
        // Both devices share one id. Choosing the second row resolves by id to the first device,
        // so "First" is announced and shown.
        Rig rig({device("dup", "First"), device("dup", "Second")});
        QVERIFY(rig.settle());
        QSignalSpy announced(&AppNotifications::instance(), &AppNotifications::audioDeviceChanged);
        rig.section.choose(1);
        QCOMPARE(announced.size(), 1);
        QCOMPARE(announced.first().value(0).value<AudioDevice>().name, QStringLiteral("First"));
        QCOMPARE(rig.section.selectedText(), QStringLiteral("Selected: First"));
    }

    void noWatcherWithoutTheSection()
    {
        Rig rig({device("builtin", "Internal Microphone", true), device("usb-1", "Yeti")}, "builtin");
        QVERIFY(rig.settle());
        QSignalSpy announced(&AppNotifications::instance(), &AppNotifications::audioDeviceChanged);
        // Announcements come through the section's watch on its manager. After detaching, a
        // selection changed on the manager must not reach AppNotifications.
        rig.section.setManager(nullptr);
        rig.manager->setSelectedDeviceId("usb-1");
        QVERIFY(announced.isEmpty());
    }

    void failedEnumerationKeepsTheList()
    {
        Rig rig({device("builtin", "Internal Microphone", true)}, "builtin");
        QVERIFY(rig.settle());
        // nullopt makes the next enumeration fail.
        rig.list->setDevices(std::nullopt);
        QSignalSpy loading(&rig.section, &AudioSection::changed);
        rig.section.refresh();
        // refresh() sets the loading state before returning. A failed enumeration ends the loading
        // state but keeps the previous device list.
        QVERIFY(rig.section.isLoading());
        QVERIFY(rig.settle());
        QVERIFY(!rig.section.isLoading());
        QCOMPARE(names(rig.section), QStringList{"Internal Microphone"});
    }

    // The test environment's PulseAudio: lq_mic is its default source.
    void followsPulseAudio()
    {
        // Runs only inside the prepared test environment, whose sound server has lq_mic as its
        // default source.
        if (qEnvironmentVariableIsEmpty("LUMENQUAY_TEST_ENV"))
            QSKIP("needs the sound server of scripts/test-env");
        QSettings().remove("selectedAudioDevice");
        // Uses the real PulseAudio-backed list instead of a fake.
        AudioDeviceManager manager(std::make_unique<PulseAudioDeviceList>());
        QSignalSpy announced(&AppNotifications::instance(), &AppNotifications::audioDeviceChanged);
        AudioSection section;
        section.setManager(&manager);
        section.refresh();
        // Nothing is stored, so the first refresh adopts the server's default source.
        QTRY_COMPARE(section.statusCard(), AudioSection::StatusCard::Selected);
        QCOMPARE(manager.selectedDeviceId(), QStringLiteral("lq_mic"));
        QVERIFY(section.selectedIsDefault());
        QTRY_COMPARE(announced.size(), 1);
        const int inputs = section.pickerItems().size();

        // A null sink brings only a monitor of an output: no new microphone.
        QString sinkModule;
        QVERIFY(pactl({"load-module", "module-null-sink", "sink_name=lq_settings_sink"}, &sinkModule));
        // Gives the device list time to react to the new sink before checking, since a sink alone
        // must not change the list.
        QTest::qWait(500);
        QTRY_VERIFY(!section.isLoading());
        QCOMPARE(section.pickerItems().size(), inputs);
        // The sink's monitor source is not offered as a microphone.
        QVERIFY(!ids(section).join(',').contains("lq_settings_sink"));

        // A virtual source comes into the menu while the page is open.
        const QString sourceModule = loadVirtualSource("lq_settings_source");
        QVERIFY(!sourceModule.isEmpty());
        // The new source shows up without an explicit refresh, because the list follows server
        // changes.
        QTRY_COMPARE(section.pickerItems().size(), inputs + 1);
        const int index = ids(section).indexOf("lq_settings_source");
        QVERIFY(index >= 0);
        announced.clear();
        section.choose(index);
        QCOMPARE(announced.size(), 1);
        QCOMPARE(announcedId(announced.first()), QStringLiteral("lq_settings_source"));
        QCOMPARE(section.statusCard(), AudioSection::StatusCard::Selected);

        // Unplugged: the choice stays and the card says it has gone.
        QVERIFY(pactl({"unload-module", sourceModule}));
        // After unplugging, the stored id is kept, nothing is current and the card shows
        // "missing".
        QTRY_COMPARE(section.statusCard(), AudioSection::StatusCard::Missing);
        QCOMPARE(manager.selectedDeviceId(), QStringLiteral("lq_settings_source"));
        QCOMPARE(section.currentIndex(), -1);

        // Plugged in again: selected again, without the user doing anything.
        const QString again = loadVirtualSource("lq_settings_source");
        QVERIFY(!again.isEmpty());
        QTRY_COMPARE(section.statusCard(), AudioSection::StatusCard::Selected);
        // Unloads both modules so later runs start from the same set of sources.
        QVERIFY(pactl({"unload-module", again}));
        QVERIFY(pactl({"unload-module", sinkModule}));
    }
};

QTEST_MAIN(AudioSectionTest)
#include "tst_audiosection.moc"
