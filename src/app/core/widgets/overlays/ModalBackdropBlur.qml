import QtQuick
import Qt5Compat.GraphicalEffects

// What lies behind a card, blurred (sigma 4). Loaded only while a card is
// open and only where shaders run.
GaussianBlur {
    id: blur
    property Item blurred: null
    anchors.fill: parent
    radius: 8
    samples: 17
    deviation: 4
    source: ShaderEffectSource {
        sourceItem: blur.blurred
        live: true
        hideSource: false
    }
}
