#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Image;

// The files the generator writes. Each is written under a temporary name and
// renamed, so a failed run leaves no half file. False, with the reason in
// *error, when the file cannot be written.
bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);
// An 8-bit RGBA PNG through the engine's encoder.
bool writePngTexture(const std::string& path, const Image& image, std::string* error);
// An uncompressed RGBA 8888 .pvr with the 52-byte tagged header and no mipmaps.
std::vector<uint8_t> pvrBytes(const Image& image);
bool writePvrTexture(const std::string& path, const Image& image, std::string* error);
