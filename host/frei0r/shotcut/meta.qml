// Shotcut's description of the frei0r filter: installed as a folder of Shotcut's filters, it
// lists the effect in the filter menu with the controls of ui.qml.
import QtQuick 2.0
import org.shotcut.qml 1.0

Metadata {
    type: Metadata.Filter
    name: qsTr('Quillmatte')
    keywords: qsTr('key matte alpha person background remove subject segmentation mask') + ' quillmatte #rgba'
    mlt_service: 'frei0r.quillmatte'
    objectName: 'quillmatte'
    qml: 'ui.qml'
}
