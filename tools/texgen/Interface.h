#pragma once

#include <string>
#include <vector>

#include "tools/texgen/PaintedTexture.h"

class GlyphRaster;

// A frame the manifest asks for: its size, and its place when fixed.
struct FrameRequest {
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    int32_t x = -1;
    int32_t y = -1;
};

// The interface atlases "ui.pvr" (frames placed here, by a shelf packer in
// name order of decreasing height) and "menu.pvr" (frames at their fixed
// places), the two icon sheets, the tiled window background and the advert
// image. A requested frame no painter knows goes into *errors.
std::vector<PaintedTexture> paintInterfaceTextures(const std::vector<FrameRequest>& uiFrames,
                                                   const std::vector<FrameRequest>& menuFrames, const GlyphRaster& font,
                                                   std::vector<std::string>* errors);

// Places rectangles in an atlas of the given width: rows of frames sorted by
// height (then name), one pixel of space around each. Returns the height
// used, or -1 when a frame is wider than the atlas.
int32_t packFrames(std::vector<FrameRequest>& frames, int32_t atlasWidth);
