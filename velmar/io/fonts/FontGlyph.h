#pragma once

#include <cstdint>

// One character code's slot of a font: where its picture lies in the page
// and how it is placed. Lengths are in points (pixels / screen scale).
struct FontGlyph {
    uint8_t present = 0;  // rendered (TrueType)
    uint8_t code = 0;
    // Rectangle in the page as fractions of its size, border included;
    // bitmap fonts have a negative vSize (rows run downwards).
    float u = 0.0f;
    float v = 0.0f;
    float uSize = 0.0f;
    float vSize = 0.0f;
    float height = 0.0f;
    float width = 0.0f;
    float quadWidth = 0.0f;   // rendered bitmap width
    float quadHeight = 0.0f;  // rendered bitmap rows
    float bearingX = 0.0f;
    float bearingY = 0.0f;
    float advance = 0.0f;
    // Size against the page cell it uses (below 1 on a larger size's page);
    // also the width of the border around the quad.
    float pageScale = 1.0f;
    int8_t kerning[128] = {};  // against each previous code, whole points
    float advanceFactor = -1.0f;  // bitmap fonts: fraction of the cell; -1 takes the font's default
};
