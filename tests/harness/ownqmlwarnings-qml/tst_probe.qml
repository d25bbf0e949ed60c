import QtQuick
import QtTest

Item {
    id: root

    readonly property string loop: "import QtQuick\nItem {\n    property int p: q + 1\n    property int q: p + 1\n}\n"

    TestCase {
        name: "Probe"
        when: windowShown

        function test_bindingLoopInTheAppsQml() {
            Qt.createQmlObject(root.loop, root, "qrc:/qt/qml/Lumenquay/ui/Probe.qml")
        }
        function test_typeErrorInTheAppsQml() {
            Qt.createQmlObject("import QtQuick\nItem {\n    property var p: null\n    property int q: p.length\n}\n",
                               root, "qrc:/qt/qml/Lumenquay/ui/Probe.qml")
        }
        function test_bindingLoopInATestsQml() {
            Qt.createQmlObject(root.loop, root, "file:///tmp/tst_probe.qml")
        }
    }
}
