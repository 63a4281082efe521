/*
 * Turns an image into PNG or PVR bytes and saves them. The PNG path uses the engine's encoder,
 * while the PVR path lays out its header and rows here. Both finish the bytes in memory before
 * writeWholeFile opens a file, so an encoding failure leaves the disk untouched.
 */
#include "tools/texgen/TextureFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/texgen/Image.h"
#include "velmar/io/images/PngCodec.h"

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    // Low byte first whatever the host's byte order: 52 becomes 34 00 00 00 in hex.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error)
{
    const std::string temporary = path + ".part";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        if (error)
            *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // fclose runs even after a short write, to release the handle, and its result counts because
    // buffered bytes may not reach the disk until then. The rename comes after it, so the final
    // name gets a complete file.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        if (error)
            *error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool writePngTexture(const std::string& path, const Image& image, std::string* error)
{
    std::vector<uint8_t> png;
    if (!encodePngRgba(image.bytes().data(), image.width(), image.height(), png)) {
        if (error)
            *error = "cannot encode " + path;
        return false;
    }
    return writeWholeFile(path, png, error);
}

std::vector<uint8_t> pvrBytes(const Image& image)
{
    const std::vector<uint8_t> pixels = image.bytes();
    std::vector<uint8_t> out;
    // Thirteen 32-bit fields make up the 52 bytes, so a 2 x 2 image gives 52 + 16 = 68.
    put32(out, 52);
    put32(out, static_cast<uint32_t>(image.height()));
    put32(out, static_cast<uint32_t>(image.width()));
    put32(out, 0);              // levels below the first
    put32(out, 0x12 | 0x8000);  // RGBA 8888 with alpha
    put32(out, static_cast<uint32_t>(pixels.size()));
    put32(out, 32);
    put32(out, 0x000000FF);
    put32(out, 0x0000FF00);
    put32(out, 0x00FF0000);
    put32(out, 0xFF000000);
    put32(out, 0x21525650);  // "PVR!"
    put32(out, 1);
    // Bottom row first: the texture loaders upload rows as stored, and every
    // texture coordinate in the engine puts the image's top at v = 1 (the PNG
    // path flips its rows at load for the same reason).
    const size_t rowBytes = static_cast<size_t>(image.width()) * 4;
    // The test reads row before the decrement, so the loop ends at zero and an image without rows
    // adds nothing.
    for (size_t row = static_cast<size_t>(image.height()); row-- > 0;)
        out.insert(out.end(), pixels.begin() + static_cast<std::ptrdiff_t>(row * rowBytes),
                   pixels.begin() + static_cast<std::ptrdiff_t>((row + 1) * rowBytes));
    return out;
}

bool writePvrTexture(const std::string& path, const Image& image, std::string* error)
{
    return writeWholeFile(path, pvrBytes(image), error);
}
