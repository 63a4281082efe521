#pragma once

#include <cstddef>
#include <cstdint>

class TextureData;

// Turns a .pvr file in memory into the bound GL texture with all its levels:
// PVRTC goes up compressed when the GPU takes it, else decompressed to RGBA8
// (when allowed); the uncompressed formats go up as they are.

// What a load reports: level 0's size and the levels below it.
struct PvrTextureInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevelCount = 0;
    int32_t dataSize = 0;  // not counted: always 0
};

// The texture and face being loaded. With a face of 0-5 the data go into
// the texture's main name (made when 0) at that cube face; with -1 (or no
// texture) into a new 2-D texture whose name is handed back. Per thread:
// the update and render threads may each be loading one.
extern thread_local TextureData* pvrLoadTarget;
extern thread_local int32_t pvrLoadFace;

// Results: 0 loaded; 1 the file could not be read; 2 not a usable .pvr
// file; 3 PVRTC that the GPU does not take and may not be decompressed;
// 4 the GL upload failed. Failures print an error line.
constexpr int kPvrLoaded = 0;
constexpr int kPvrUnreadable = 1;
constexpr int kPvrBadFile = 2;
constexpr int kPvrNotDecodable = 3;
constexpr int kPvrUploadFailed = 4;

// Levels before `skipLevels` are left out (the next one becomes level 0).
int loadPvrTextureFromMemory(const uint8_t* bytes, size_t byteCount, uint32_t* textureName, PvrTextureInfo* info,
                             bool allowDecompression, int skipLevels);
