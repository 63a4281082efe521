/*
 * Decodes one texture file into the upright RGBA pixels of the struct. The whole file is read into
 * memory, the end of the path chooses the PVR reader or the PNG decoder, and each branch brings
 * its result to four bytes a pixel. Every failure leaves through one helper, which puts the path
 * before the reason.
 */
#include "game/tools/TextureFileImage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "velmar/io/images/PngCodec.h"
#include "velmar/io/images/PvrFile.h"

bool TextureFileImage::load(const std::string& path, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = path + ": " + why;
        return false;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(std::string("cannot be read: ") + std::strerror(errno));
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    // Case counts, and a path that is nothing but ".pvr" goes to the PNG decoder.
    const bool isPvr = path.size() > 4 && path.compare(path.size() - 4, 4, ".pvr") == 0;
    if (isPvr) {
        PvrFile pvr;
        if (!pvr.parse(bytes.data(), bytes.size(), &why))
            return fail(why);
        if (pvr.pixels != PvrFile::Pixels::rgba8888 || pvr.levels.empty())
            return fail("only uncompressed RGBA 8888 .pvr files are shown");
        width = pvr.width;
        height = pvr.height;
        // Stored bottom row first, as the loaders upload it: turned upright.
        const uint8_t* data = pvr.levelData(0);
        const size_t rowBytes = static_cast<size_t>(width) * 4;
        rgba.resize(rowBytes * height);
        // With height 3, output row 0 comes from stored row 2.
        for (size_t row = 0; row < static_cast<size_t>(height); ++row)
            std::copy_n(data + (height - 1 - row) * rowBytes, rowBytes, rgba.begin() + static_cast<std::ptrdiff_t>(row * rowBytes));
        return true;
    }
    PngImage png;
    if (!decodePng(bytes.data(), bytes.size(), png, &why))
        return fail(why);
    width = png.width;
    height = png.height;
    rgba.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
        for (int c = 0; c < 4; ++c) {
            const int32_t ch = png.channels;
            const uint8_t grey = png.pixels[i * ch];
            // Alpha is 255 unless the image has four channels; with one or two channels the first
            // fills red, green and blue.
            rgba[i * 4 + c] = c == 3 ? (ch == 4 ? png.pixels[i * 4 + 3] : 255) : (ch >= 3 ? png.pixels[i * ch + c] : grey);
        }
    return true;
}
