import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// A filled 8-point dot and a caption, both in one colour.
RowLayout {
    id: row

    property string text
    property color color

    spacing: 4

    Rectangle {
        width: 8
        height: 8
        radius: 4
        color: row.color
    }
    Label {
        objectName: row.objectName !== "" ? row.objectName + "Text" : ""
        text: row.text
        font: Theme.typography.captionText
        color: row.color
    }
}
