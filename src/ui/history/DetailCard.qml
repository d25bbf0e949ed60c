import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// A card of the detail sheet: a glass card with corner radius 12 and padding
// 16 around its content.
GlassmorphicCard {
    default property alias content: column.data

    cornerRadius: 12
    padding: 16

    contentItem: ColumnLayout {
        id: column
        spacing: 0
    }
}
