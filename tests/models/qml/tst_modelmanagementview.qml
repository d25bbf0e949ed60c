import QtQuick
import QtTest
import Lumenquay

Item {
    width: 640
    height: 1060

    ModelManagementView {
        id: view
        anchors.fill: parent
    }

    TestCase {
        name: "ModelManagementView"
        when: windowShown

        function item(root, name) {
            if (root.objectName === name)
                return root
            for (let i = 0; i < root.children.length; ++i) {
                const found = item(root.children[i], name)
                if (found)
                    return found
            }
            return null
        }
        function rowButton(model, name) {
            return item(item(view, "modelRow_" + model), name)
        }

        function test_downloadThenDelete() {
            verify(!fixture.modelFileExists("tiny.en-q8"))
            mouseClick(rowButton("tiny.en-q8", "downloadButton"))
            tryVerify(() => item(view, "downloadBox").visible, 2000, "the download box shows while the model arrives")
            tryVerify(() => rowButton("tiny.en-q8", "deleteButton").visible, 10000)

            verify(!item(view, "downloadBox").visible)
            verify(!rowButton("tiny.en-q8", "downloadButton").visible)
            verify(fixture.modelFileExists("tiny.en-q8"))
            compare(fixture.requestsFor("ggml-tiny.en-q8_0.bin"), 1)

            mouseClick(rowButton("tiny.en-q8", "deleteButton"))
            tryVerify(() => rowButton("tiny.en-q8", "downloadButton").visible)
            verify(!fixture.modelFileExists("tiny.en-q8"))
        }

        function test_confirmedDownloadOfTheSelection() {
            mouseClick(rowButton("small.en-q8", "selectButton"))
            compare(view.catalog.selectedModel, "small.en-q8")
            mouseClick(item(view, "downloadSelectedButton"))
            const message = findChild(view, "confirmationMessage")
            tryVerify(() => message.visible)
            compare(message.text, "Download small.en-q8 model (~264MB)?")
            mouseClick(findChild(view, "confirmButton"))

            tryVerify(() => fixture.modelFileExists("small.en-q8"), 10000)
            tryVerify(() => !view.catalog.showsDownload)
            verify(!item(view, "downloadSelectedButton").enabled, "the selected model is on disk now")
            compare(fixture.requestsFor("ggml-small.en-q8_0.bin"), 1)
        }

        function test_defaultModelMadeSure() {
            verify(!item(view, "readyBadge").visible)
            compare(item(view, "availabilityText").text, "No model available")
            mouseClick(item(view, "ensureDefaultButton"))
            tryVerify(() => item(view, "readyBadge").visible, 10000)
            compare(item(view, "availabilityText").text, "Default model available")
            compare(fixture.requestsFor("ggml-base.en-q8_0.bin"), 1)
        }
    }
}
