/*
 * Decodes PVRTC levels into RGBA8 in software. decodePvrtc checks size and data length, then a
 * Decoder loads the blocks from Morton order into a row-by-row grid and computes each pixel on its
 * own. For a pixel it interpolates the two colour images from the four nearest blocks, reads a
 * weight of 0 to 8 from the block's modulation word and blends. All arithmetic stays in integers,
 * scaled by the block area until the final conversion to 8 bits.
 */
#include "velmar/io/images/PvrtcDecoder.h"

#include <vector>

namespace {

bool isPowerOfTwo(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

struct Grid {
    int32_t blockWidth;   // pixels
    int32_t blockHeight;
    int32_t columns;      // blocks
    int32_t rows;
};

Grid gridFor(int32_t width, int32_t height, bool twoBpp)
{
    Grid grid;
    grid.blockWidth = twoBpp ? 8 : 4;
    grid.blockHeight = 4;
    // At least two blocks each way: a 4 x 4 level at 4 bpp covers one block but is stored as 2 x
    // 2, that is 32 bytes.
    grid.columns = width / grid.blockWidth < 2 ? 2 : width / grid.blockWidth;
    grid.rows = height / grid.blockHeight < 2 ? 2 : height / grid.blockHeight;
    return grid;
}

// Interleaves the low bits of the block position, y in the even bits; the
// longer side's remaining bits go on top.
uint32_t mortonIndex(uint32_t x, uint32_t y, uint32_t columns, uint32_t rows)
{
    // With 4 columns and 2 rows, block (3, 1) gives 1 from y and 2 from x, then 3 / 2 = 1 goes on
    // top as 4: index 7, the last of 8. Both counts must be powers of two, or indices would run
    // past the grid.
    const uint32_t shorter = columns < rows ? columns : rows;
    uint32_t index = 0;
    int shift = 0;
    for (uint32_t bit = 1; bit < shorter; bit <<= 1, shift += 2) {
        if (y & bit)
            index |= 1u << shift;
        if (x & bit)
            index |= 1u << (shift + 1);
    }
    const uint32_t rest = columns < rows ? (y / shorter) : (x / shorter);
    return index | (rest << shift);
}

// A colour of a block with 5 bits per colour channel and 4 of alpha.
struct Colour {
    int32_t r, g, b, a;
};

// Repeating the top bit below keeps full range: 15 becomes 31 and 8 becomes 17, where a bare shift
// would stop at 30.
int32_t widen4To5(uint32_t v)
{
    return static_cast<int32_t>((v << 1) | (v >> 3));
}

// Same idea for three bits: 7 becomes 31, 4 becomes 18.
int32_t widen3To5(uint32_t v)
{
    return static_cast<int32_t>((v << 2) | (v >> 1));
}

Colour colourB(uint32_t word)
{
    const uint32_t c = word >> 16;
    // The top bit marks an opaque colour, with more colour bits and alpha fixed at 15. Otherwise
    // three bits hold alpha and are doubled, so it reaches at most 14.
    if (c & 0x8000)
        return {static_cast<int32_t>((c >> 10) & 31), static_cast<int32_t>((c >> 5) & 31),
                static_cast<int32_t>(c & 31), 15};
    return {widen4To5((c >> 8) & 15), widen4To5((c >> 4) & 15), widen4To5(c & 15),
            static_cast<int32_t>(((c >> 12) & 7) << 1)};
}

Colour colourA(uint32_t word)
{
    // Bit 0 is not colour but the block's mode flag, read in modulation(); blue therefore has one
    // bit less here than in colourB.
    const uint32_t c = word & 0xFFFF;
    if (c & 0x8000)
        return {static_cast<int32_t>((c >> 10) & 31), static_cast<int32_t>((c >> 5) & 31),
                widen4To5((c >> 1) & 15), 15};
    return {widen4To5((c >> 8) & 15), widen4To5((c >> 4) & 15), widen3To5((c >> 1) & 7),
            static_cast<int32_t>(((c >> 12) & 7) << 1)};
}

struct Block {
    uint32_t modulation;
    uint32_t colours;
};

class Decoder {
public:
    Decoder(const uint8_t* data, int32_t width, int32_t height, bool twoBpp)
        : grid_(gridFor(width, height, twoBpp)), twoBpp_(twoBpp)
    {
        blocks_.resize(static_cast<size_t>(grid_.columns) * grid_.rows);
        for (int32_t y = 0; y < grid_.rows; ++y) {
            for (int32_t x = 0; x < grid_.columns; ++x) {
                // No bounds check here: the caller must have made sure that eight bytes per grid
                // block are present.
                const uint8_t* p = data + 8 * static_cast<size_t>(mortonIndex(x, y, grid_.columns, grid_.rows));
                Block& block = blocks_[static_cast<size_t>(y) * grid_.columns + x];
                // The top byte is cast before the shift because a promoted int would move a set
                // high bit into the sign.
                block.modulation = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
                block.colours = p[4] | p[5] << 8 | p[6] << 16 | static_cast<uint32_t>(p[7]) << 24;
            }
        }
    }

    void decode(int32_t width, int32_t height, uint8_t* rgba) const
    {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                uint8_t* out = rgba + 4 * (static_cast<size_t>(y) * width + x);
                decodePixel(x, y, out);
            }
        }
    }

private:
    const Block& blockAt(int32_t bx, int32_t by) const
    {
        // Adding the count after the first remainder brings negatives into range: with 4 columns,
        // -1 becomes 3, the last column.
        bx = ((bx % grid_.columns) + grid_.columns) % grid_.columns;
        by = ((by % grid_.rows) + grid_.rows) % grid_.rows;
        return blocks_[static_cast<size_t>(by) * grid_.columns + bx];
    }

    // The two colours at a pixel, each channel scaled by the block area.
    void upscaled(int32_t x, int32_t y, Colour& a, Colour& b) const
    {
        const int32_t w = grid_.blockWidth;
        const int32_t h = grid_.blockHeight;
        // Block colours sit at block centres, hence the shift by half a block. For x = 0, width 4
        // and 2 columns, px is 6, so bx is 1 and fx is 2: halfway between the last column and,
        // after wrapping, the first.
        const int32_t px = x - w / 2 + w * grid_.columns;  // kept positive
        const int32_t py = y - h / 2 + h * grid_.rows;
        const int32_t bx = px / w;
        const int32_t by = py / h;
        const int32_t fx = px % w;
        const int32_t fy = py % h;
        // The weights sum to the block area, 16 at 4 bpp and 32 at 2 bpp; decodePixel divides that
        // factor out again.
        const int32_t weights[4] = {(w - fx) * (h - fy), fx * (h - fy), (w - fx) * fy, fx * fy};
        const Block* corners[4] = {&blockAt(bx, by), &blockAt(bx + 1, by), &blockAt(bx, by + 1),
                                   &blockAt(bx + 1, by + 1)};
        a = {0, 0, 0, 0};
        b = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            const Colour ca = colourA(corners[i]->colours);
            const Colour cb = colourB(corners[i]->colours);
            a.r += ca.r * weights[i];
            a.g += ca.g * weights[i];
            a.b += ca.b * weights[i];
            a.a += ca.a * weights[i];
            b.r += cb.r * weights[i];
            b.g += cb.g * weights[i];
            b.b += cb.b * weights[i];
            b.a += cb.a * weights[i];
        }
    }

    // Modulation weight 0..8 of a pixel; punchThrough reports a transparent pixel.
    int32_t modulation(int32_t x, int32_t y, bool& punchThrough) const
    {
        punchThrough = false;
        const int32_t w = grid_.blockWidth;
        // Coordinates may lie one pixel outside the level, since interpolation below asks for
        // neighbours; they wrap to the opposite edge.
        const int32_t bx = ((x % (w * grid_.columns)) + w * grid_.columns) % (w * grid_.columns) / w;
        const int32_t by = ((y % (4 * grid_.rows)) + 4 * grid_.rows) % (4 * grid_.rows) / 4;
        const Block& block = blockAt(bx, by);
        const int32_t lx = ((x % w) + w) % w;
        const int32_t ly = ((y % 4) + 4) % 4;
        const bool modeFlag = (block.colours & 1) != 0;
        static const int32_t standard[4] = {0, 3, 5, 8};
        if (!twoBpp_) {
            const uint32_t value = (block.modulation >> (2 * (ly * 4 + lx))) & 3;
            // Without the mode flag the four values are the weights 0, 3, 5 and 8. With it they
            // are 0, 4, 4 and 8, and value 2 also makes the pixel transparent.
            if (!modeFlag)
                return standard[value];
            if (value == 2)
                punchThrough = true;
            return value == 0 ? 0 : value == 3 ? 8 : 4;
        }
        // One bit per pixel fills the 32-bit word for 8 x 4 pixels, so a pixel takes either colour
        // A or colour B whole.
        if (!modeFlag)
            return ((block.modulation >> (ly * 8 + lx)) & 1) ? 8 : 0;
        // Interpolating blocks store two bits for every other pixel, in a checkerboard: 16 values
        // for 32 pixels.
        if (((lx + ly) & 1) == 0)
            return standard[storedValue(block, lx, ly)];
        // A pixel between stored ones: the average of its neighbours, in the
        // direction the block's flag bits choose.
        // Neighbours have the other parity, so they are stored (or direct) ones.
        bool unused = false;
        // Block sides are even, so the parity also flips across block borders and the recursion
        // ends after one step. A neighbour in another block is read by that block's own mode.
        const int32_t left = modulation(x - 1, y, unused);
        const int32_t right = modulation(x + 1, y, unused);
        const int32_t up = modulation(x, y - 1, unused);
        const int32_t down = modulation(x, y + 1, unused);
        // Bit 0 clear averages all four neighbours; otherwise bit 20 picks left and right (clear)
        // or up and down (set). The added half rounds: 3 and 8 give 12 / 2 = 6.
        if ((block.modulation & 1) == 0)
            return (left + right + up + down + 2) / 4;
        if ((block.modulation & (1u << 20)) == 0)
            return (left + right + 1) / 2;
        return (up + down + 1) / 2;
    }

    // The 2-bit value of a stored pixel of an interpolating 2bpp block. The
    // low bit of value 0 carries the direction flag (and, when it is set, so
    // does the low bit of value 10); such values repeat their high bit.
    static uint32_t storedValue(const Block& block, int32_t lx, int32_t ly)
    {
        const int k = ly * 4 + lx / 2;
        uint32_t value = (block.modulation >> (2 * k)) & 3;
        // Value 10 sits at bits 20 and 21, whose low bit is the direction flag. Repeating the high
        // bit leaves only 0 or 3, that is weight 0 or 8.
        if (k == 0 || (k == 10 && (block.modulation & 1)))
            value = (value & 2) | (value >> 1);
        return value;
    }

    void decodePixel(int32_t x, int32_t y, uint8_t* out) const
    {
        Colour a;
        Colour b;
        upscaled(x, y, a, b);
        bool punchThrough = false;
        const int32_t m = modulation(x, y, punchThrough);
        const int32_t area = grid_.blockWidth * grid_.blockHeight;
        // Channels go to 8 bits from 5 (alpha from 4) at the area scale, then blend.
        auto channel = [&](int32_t sa, int32_t sb, int32_t top) {
            // `scale` is full intensity after weighting and blending. At 4 bpp, a red of 31
            // against 0 with m = 4 gives 496 * 4 = 1984 over 3968, which rounds to 128.
            const int64_t scale = static_cast<int64_t>(top) * area * 8;
            const int64_t blended = static_cast<int64_t>(sa) * (8 - m) + static_cast<int64_t>(sb) * m;
            return static_cast<uint8_t>((blended * 255 + scale / 2) / scale);
        };
        out[0] = channel(a.r, b.r, 31);
        out[1] = channel(a.g, b.g, 31);
        out[2] = channel(a.b, b.b, 31);
        // A punched-through pixel loses only its alpha; its colour is still the blend.
        out[3] = punchThrough ? 0 : channel(a.a, b.a, 15);
    }

    Grid grid_;
    bool twoBpp_;
    std::vector<Block> blocks_;
};

}  // namespace

size_t pvrtcLevelSize(int32_t width, int32_t height, bool twoBitsPerPixel)
{
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height))
        return 0;
    const Grid grid = gridFor(width, height, twoBitsPerPixel);
    return static_cast<size_t>(grid.columns) * grid.rows * 8;
}

bool decodePvrtc(const uint8_t* data, size_t dataSize, int32_t width, int32_t height, bool twoBitsPerPixel,
                 uint8_t* rgba)
{
    // This is the only length check before the decoder reads every grid block, so it must count
    // the padding of small levels too.
    const size_t needed = pvrtcLevelSize(width, height, twoBitsPerPixel);
    if (needed == 0 || data == nullptr || rgba == nullptr || dataSize < needed)
        return false;
    Decoder decoder(data, width, height, twoBitsPerPixel);
    decoder.decode(width, height, rgba);
    return true;
}
