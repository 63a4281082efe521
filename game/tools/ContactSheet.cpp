/*
 * Draws a page for each .pvr or .png file in a resource folder and writes it to the output folder
 * as a PNG. The frame list text is searched again for each texture by framesOf, whose rectangles
 * serve twice: as outlines over the scaled overview, and as sources for the enlarged tiles below
 * it. Page is an opaque RGBA canvas whose drawing goes through put, which clips and blends. A
 * missing font, frame list or folder ends the run at once, while a texture or page that fails is
 * reported and the loop goes on to the next.
 */
#include "game/tools/ContactSheet.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>

#include "game/tools/TextureFileImage.h"
#include "tools/common/GlyphRaster.h"
#include "velmar/io/images/PngCodec.h"

namespace {

// Layout sizes in pixels. Five tiles of kTileWidth make 1040, so with both margins a page is at
// least 1056 wide.
constexpr int32_t kMargin = 8;
constexpr int32_t kTileWidth = 208;
constexpr int32_t kTileImage = 112;
constexpr int32_t kLabelHeight = 14;
constexpr int32_t kTitleHeight = 24;
constexpr int32_t kMaxOverview = 1024;

struct Rect {
    std::string name;
    int32_t x = 0, y = 0, w = 0, h = 0;
};

class Page {
public:
    // The buffer starts as zeros, and the fill with alpha 255 replaces them with dark grey and
    // makes the whole page opaque before anything is drawn on it.
    Page(int32_t w, int32_t h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0)
    {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                put(x, y, 0x30, 0x30, 0x34, 255);
    }

    // Pixels outside the page are dropped here, so the drawing methods do no clipping of their
    // own. The colour is blended over what is there: 255 at alpha 128 over 48 gives (255 * 128 +
    // 48 * 127) / 255 = 151. The page's own alpha stays 255.
    void put(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        p[0] = static_cast<uint8_t>((r * a + p[0] * (255 - a)) / 255);
        p[1] = static_cast<uint8_t>((g * a + p[1] * (255 - a)) / 255);
        p[2] = static_cast<uint8_t>((b * a + p[2] * (255 - a)) / 255);
        p[3] = 255;
    }

    // The source rectangle scaled (nearest pixel) into the destination one, over a checkerboard.
    void draw(const TextureFileImage& src, const Rect& from, int32_t dx, int32_t dy, int32_t dw, int32_t dh)
    {
        for (int32_t y = 0; y < dh; ++y)
            for (int32_t x = 0; x < dw; ++x) {
                // Squares of 8 pixels counted from the destination corner. They are painted before
                // the texture pixel so that its transparent parts let them show.
                const uint8_t check = ((x / 8 + y / 8) % 2) ? 0x60 : 0x80;
                put(dx + x, dy + y, check, check, check, 255);
                // Rounds down, which keeps the last column inside the source: a frame 32 wide
                // drawn 96 wide takes column 95 * 32 / 96 = 31. The product is formed in 64 bits
                // so that it cannot overflow.
                const int32_t sx = from.x + static_cast<int32_t>(static_cast<int64_t>(x) * from.w / dw);
                const int32_t sy = from.y + static_cast<int32_t>(static_cast<int64_t>(y) * from.h / dh);
                // Where a frame reaches past the texture's edge, the checkerboard is left showing.
                if (sx < 0 || sy < 0 || sx >= src.width || sy >= src.height)
                    continue;
                const uint8_t* p = &src.rgba[(static_cast<size_t>(sy) * src.width + sx) * 4];
                put(dx + x, dy + y, p[0], p[1], p[2], p[3]);
            }
    }

    // The lines lie inside the rectangle, on its first and last row and column. Magenta is drawn
    // at full alpha, so the corners painted twice look the same.
    void outline(int32_t x, int32_t y, int32_t w, int32_t h)
    {
        for (int32_t i = 0; i < w; ++i) {
            put(x + i, y, 255, 0, 255, 255);
            put(x + i, y + h - 1, 255, 0, 255, 255);
        }
        for (int32_t j = 0; j < h; ++j) {
            put(x, y + j, 255, 0, 255, 255);
            put(x + w - 1, y + j, 255, 0, 255, 255);
        }
    }

    void text(const GlyphRaster& font, const std::string& s, int32_t x, int32_t y, int32_t size, int32_t maxWidth)
    {
        // The glyph coverage serves as alpha, which smooths the edges. Text longer than maxWidth
        // is cut off at that pixel, but rows are still found by the bitmap's full width.
        const GlyphRaster::Bitmap b = font.render(s, size);
        for (int32_t j = 0; j < b.height; ++j)
            for (int32_t i = 0; i < std::min(b.width, maxWidth); ++i)
                put(x + i, y + j, 0xF0, 0xF0, 0xF0, b.coverage[static_cast<size_t>(j) * b.width + i]);
    }

    int32_t width, height;
    std::vector<uint8_t> rgba;
};

bool isTexture(const std::string& name)
{
    auto ends = [&](const char* suffix) {
        // The name must be longer than the suffix, so a file called just ".png" does not count.
        // Case matters too.
        const size_t n = std::strlen(suffix);
        return name.size() > n && name.compare(name.size() - n, n, suffix) == 0;
    };
    return ends(".pvr") || ends(".png");
}

// The frames of each texture: named frames first, then numbered sheet cells.
std::vector<Rect> framesOf(const std::string& listText, const std::string& file)
{
    // Lines read "frame OWNER NAME X Y W H" or "grid OWNER W H PERROW COUNT"; other kinds, other
    // owners and lines that do not parse are passed over.
    std::vector<Rect> out;
    std::istringstream lines(listText);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        std::string kind, name;
        f >> kind;
        if (kind == "frame") {
            Rect r;
            std::string owner;
            if (f >> owner >> r.name >> r.x >> r.y >> r.w >> r.h && owner == file)
                out.push_back(r);
        } else if (kind == "grid") {
            std::string owner;
            int32_t w = 0, h = 0, perRow = 0, count = 0;
            if (f >> owner >> w >> h >> perRow >> count && owner == file && perRow > 0 && w > 0 && h > 0) {
                // Decided once before the loop, because the loop itself fills the list and a test
                // inside it would stop after one cell. With 32 x 32 cells, 4 per row, cell 6 lies
                // at x 64, y 32.
                bool named = !out.empty();
                for (int32_t n = 0; n < count && !named; ++n)
                    out.push_back({std::to_string(n), (n % perRow) * w, (n / perRow) * h, w, h});
            }
        }
    }
    return out;
}

bool writePage(const Page& page, const std::string& path, std::string* error)
{
    std::vector<uint8_t> png;
    if (!encodePngRgba(page.rgba.data(), page.width, page.height, png)) {
        *error = path + ": cannot encode the page";
        return false;
    }
    // Written beside the target and then renamed, so a failed write does not leave half a page
    // under the final name.
    const std::string temporary = path + ".part";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Closing flushes the last bytes, so it must come before the stream is tested and the file
    // renamed.
    out.close();
    if (!out || std::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = path + ": cannot be written: " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool ContactSheet::writeTexturePages(const std::string& resourceDir, const std::string& outputDir, std::vector<std::string>* pages,
                                     std::vector<std::string>* errors)
{
    // Returns false so that it serves both as a final return and to clear ok in the loop; nothing
    // sets ok back to true.
    auto fail = [&](const std::string& why) {
        if (errors)
            errors->push_back(why);
        return false;
    };
    GlyphRaster font;
    std::string why;
    if (!font.open(resourceDir + "/DejaVuSans.ttf", &why))
        return fail(why);
    std::ifstream listFile(resourceDir + "/atlas_frames.txt");
    if (!listFile)
        return fail(resourceDir + "/atlas_frames.txt: cannot be read: " + std::strerror(errno));
    std::ostringstream list;
    list << listFile.rdbuf();

    DIR* dir = opendir(resourceDir.c_str());
    if (!dir)
        return fail(resourceDir + ": cannot be read: " + std::strerror(errno));
    std::vector<std::string> names;
    while (dirent* d = readdir(dir))
        if (isTexture(d->d_name))
            names.push_back(d->d_name);
    closedir(dir);
    // readdir promises no order; sorting keeps the order of pages and errors the same from run to
    // run.
    std::sort(names.begin(), names.end());

    bool ok = true;
    for (const std::string& name : names) {
        TextureFileImage image;
        if (!image.load(resourceDir + "/" + name, &why)) {
            ok = fail(why);
            continue;
        }
        const std::vector<Rect> frames = framesOf(list.str(), name);
        // Large textures shrink to 1024 on the longer side and small ones are not enlarged: 2048 x
        // 512 becomes 1024 x 256.
        const float scale = std::min(1.0f, static_cast<float>(kMaxOverview) / std::max(image.width, image.height));
        const int32_t ow = std::max(1, static_cast<int32_t>(image.width * scale));
        const int32_t oh = std::max(1, static_cast<int32_t>(image.height * scale));
        const int32_t columns = 5;
        // Rounded up: 11 frames need 3 rows, none need 0.
        const int32_t rows = (static_cast<int32_t>(frames.size()) + columns - 1) / columns;
        const int32_t tileHeight = kTileImage + kLabelHeight + kMargin;
        const int32_t width = std::max(ow, columns * kTileWidth) + 2 * kMargin;
        const int32_t height = kTitleHeight + oh + 2 * kMargin + rows * tileHeight + kMargin;
        Page page(width, height);
        page.text(font, name + "  " + std::to_string(image.width) + " x " + std::to_string(image.height) + ", " +
                            std::to_string(frames.size()) + " frames",
                  kMargin, 4, 16, width - 2 * kMargin);
        page.draw(image, {"", 0, 0, image.width, image.height}, kMargin, kTitleHeight, ow, oh);
        for (const Rect& f : frames)
            page.outline(kMargin + static_cast<int32_t>(f.x * scale), kTitleHeight + static_cast<int32_t>(f.y * scale),
                         std::max(1, static_cast<int32_t>(f.w * scale)), std::max(1, static_cast<int32_t>(f.h * scale)));
        for (size_t i = 0; i < frames.size(); ++i) {
            const Rect& f = frames[i];
            const int32_t tx = kMargin + static_cast<int32_t>(i % columns) * kTileWidth;
            const int32_t ty = kTitleHeight + oh + 2 * kMargin + static_cast<int32_t>(i / columns) * tileHeight;
            // Enlarged by a whole factor where it fits, kept in proportion.
            const float fit = std::min(static_cast<float>(kTileWidth - kMargin) / f.w, static_cast<float>(kTileImage) / f.h);
            // A 32 x 32 frame fits 3.5 times and is drawn at 3; a 400 x 100 frame fits 0.5 times
            // and is shrunk to 200 x 50.
            const float zoom = fit >= 1.0f ? std::max(1.0f, static_cast<float>(static_cast<int32_t>(fit))) : fit;
            page.draw(image, f, tx, ty, std::max(1, static_cast<int32_t>(f.w * zoom)), std::max(1, static_cast<int32_t>(f.h * zoom)));
            // Placed below the full tile height, not the frame's own, so the labels of a row line
            // up.
            page.text(font, f.name, tx, ty + kTileImage + 1, 11, kTileWidth - 4);
        }
        // The texture's extension is kept, so a .pvr and a .png of the same stem get different
        // pages.
        const std::string pageName = name + ".png";
        if (!writePage(page, outputDir + "/" + pageName, &why)) {
            ok = fail(why);
            continue;
        }
        if (pages)
            pages->push_back(pageName);
    }
    return ok;
}
