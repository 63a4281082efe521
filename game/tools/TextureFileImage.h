#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A texture file of the resources decoded through the engine's own file
// readers (PvrFile for ".pvr", the PNG codec otherwise) into 8-bit RGBA,
// first row at the top, without touching GL.
struct TextureFileImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;

    // False, with the reason in *error, for an unreadable file or one the
    // readers refuse or cannot turn into RGBA (compressed PVRTC is refused).
    bool load(const std::string& path, std::string* error);
};
