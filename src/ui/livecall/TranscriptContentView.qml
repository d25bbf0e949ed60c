import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumenquay

// The Transcript tab: the ten newest segments of the live transcript.
ColumnLayout {
    id: view
    objectName: "transcriptContent"

    property alias viewModel: tab.viewModel

    readonly property TranscriptTabModel model: tab

    spacing: Theme.spacing.lg

    TranscriptTabModel {
        id: tab
    }

    TabHeader {
        symbol: "text.quote"
        tone: StatusColors.statusGreen
        title: "Live Transcription"
        CopyButton {
            objectName: "copyTranscript"
            feedback: tab.copyFeedback
            onClicked: tab.copyTranscriptToClipboard()
        }
    }

    EmptyState {
        objectName: "transcriptEmpty"
        visible: !tab.hasSegments
        symbol: "mic.slash"
        tone: Theme.glass.secondaryText
        title: "No transcription yet"
        note: "Start speaking to see live transcription appear here"
        titleWeight: Font.Normal
    }

    // As tall as its cards: the tab card scrolls them, with a standing bar,
    // so no segment hides in a second, unmarked scroll area.
    Item {
        id: list
        objectName: "transcriptList"
        visible: tab.hasSegments
        Layout.fillWidth: true
        implicitHeight: cards.implicitHeight + 2 * Theme.spacing.sm

        ColumnLayout {
            id: cards
            y: Theme.spacing.sm
            width: list.width
            spacing: Theme.spacing.sm
            Repeater {
                model: tab.segments
                TranscriptSegmentCard {
                    Layout.fillWidth: true
                    speaker: modelData.speaker
                    text: modelData.text
                    showsSpeaker: modelData.showsSpeaker
                    dotColor: modelData.dotColor
                }
            }
        }
    }
}
