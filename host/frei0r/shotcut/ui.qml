// The filter's controls in Shotcut, by frei0r parameter number: the recogniser, show mask only,
// the six sliders (0..100 % onto 0..1), temporal memory and clean edge colours.
import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut

Item {
    property var recognizers: ['people', 'people_v2', 'saliency']
    property var sliderNames: [qsTr('Flicker blur'), qsTr('Reduce details'), qsTr('Add details'), qsTr('Mask inflation'), qsTr('Mask shrink'), qsTr('Mask blur')]
    property int firstSlider: 2
    property var switches: [{'param': '1', 'text': qsTr('Show mask only'), 'default': false}, {'param': '8', 'text': qsTr('Temporal memory (people)'), 'default': true}, {'param': '9', 'text': qsTr('Clean edge colours'), 'default': false}]

    width: 350
    height: 330
    Component.onCompleted: {
        if (filter.isNew) {
            filter.set('0', recognizers[0]);
            for (var i = 0; i < sliderNames.length; ++i)
                filter.set(String(firstSlider + i), 0);
            for (var j = 0; j < switches.length; ++j)
                filter.set(switches[j].param, switches[j]['default'] ? 1 : 0);
        }
        recognizerCombo.currentIndex = Math.max(0, recognizers.indexOf(filter.get('0')));
    }

    GridLayout {
        anchors.fill: parent
        anchors.margins: 8
        columns: 3

        Label {
            text: qsTr('Recognizer')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.ComboBox {
            id: recognizerCombo

            implicitWidth: 180
            model: [qsTr('People (matting network)'), qsTr('People v2 (person segmentation)'), qsTr('Saliency')]
            onActivated: filter.set('0', recognizers[currentIndex])
        }

        Shotcut.UndoButton {
            onClicked: {
                recognizerCombo.currentIndex = 0;
                filter.set('0', recognizers[0]);
            }
        }

        Repeater {
            model: switches

            delegate: CheckBox {
                Layout.column: 1
                Layout.row: 1 + index
                Layout.columnSpan: 2
                text: modelData.text
                checked: filter.isNew ? modelData['default'] : filter.get(modelData.param) === '1'
                onClicked: filter.set(modelData.param, checked ? 1 : 0)
            }
        }

        Repeater {
            model: sliderNames

            delegate: Label {
                Layout.column: 0
                Layout.row: 1 + switches.length + index
                Layout.alignment: Qt.AlignRight
                text: modelData
            }
        }

        Repeater {
            model: sliderNames

            delegate: Shotcut.SliderSpinner {
                Layout.column: 1
                Layout.row: 1 + switches.length + index
                Layout.columnSpan: 2
                minimumValue: 0
                maximumValue: 100
                suffix: ' %'
                value: filter.isNew ? 0 : filter.getDouble(String(firstSlider + index)) * 100
                onValueChanged: filter.set(String(firstSlider + index), value / 100)
            }
        }

        Item {
            Layout.fillHeight: true
            Layout.row: 1 + switches.length + sliderNames.length
        }
    }
}
