/*
 * Paints the block, plant, water, glass and grate pictures wholly in code, from fixed colours,
 * shapes and seeded noise, so each run gives the same pixels. The entry point at the end of the
 * file draws each face or plant into its own cell-sized image, chosen by number in a switch, and
 * pastes it into an atlas with a named frame. The switch cases lean on shared material painters
 * such as ground, planks, masonry and metal plate, and then add details of their own. Painting is
 * strictly back to front: later calls cover earlier ones, so the order of calls within a case is
 * part of the picture.
 */
#include "tools/texgen/BlockFaces.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/texgen/Noise.h"

namespace {

// Changing this alone does not rescale the art. The noise in ground and paintWater divides by a
// literal 128, and most cases place their shapes at fixed coordinates such as 64 or 120.
constexpr int32_t kCell = 128;
constexpr float kPi = 3.14159265f;

// Noise-shaded ground: the base colour varied by +-contrast.
void ground(Image& img, const Colour& base, float contrast, int32_t period, uint32_t seed)
{
    // Loops over the image's own size rather than kCell, because masonry also calls this on single
    // bricks that are much smaller than a cell.
    for (int32_t y = 0; y < img.height(); ++y)
        for (int32_t x = 0; x < img.width(); ++x) {
            // Noise of 0.5 leaves the base colour as it is. With contrast 0.15, a noise value of
            // 0.75 gives a factor of 1 + 0.25 * 2 * 0.15 = 1.075.
            const float n = fractalNoise(x / 128.0f, y / 128.0f, period, 4, seed);
            // The changed seed keeps the dark flecks from following the pattern of the noise
            // above. The test is made per pixel, so a fleck is a single pixel.
            const float fleck = latticeValue(x, y, seed ^ 0x55u) > 0.97f ? -0.12f : 0.0f;
            img.set(x, y, shade(base, 1.0f + (n - 0.5f) * 2.0f * contrast + fleck));
        }
}

// Pebbles and cracks over ground.
void pebbles(Image& img, const Colour& c, int32_t count, float size, uint32_t seed)
{
    for (int32_t i = 0; i < count; ++i) {
        // The second argument picks a separate random value for the same pebble: 1 and 2 for
        // position, 3 for size, 4 for shade. Reusing one of them would tie two properties
        // together.
        const float x = latticeValue(i, 1, seed) * kCell, y = latticeValue(i, 2, seed) * kCell;
        const float r = size * (0.5f + latticeValue(i, 3, seed));
        img.circle(x, y, r, shade(c, 0.8f + 0.4f * latticeValue(i, 4, seed)));
        // The highlight sits up and to the left and stays within the pebble: its centre is about
        // 0.42 r away and its radius is 0.4 r, so it reaches at most about 0.82 r.
        img.circle(x - r * 0.3f, y - r * 0.3f, r * 0.4f, shade(c, 1.25f));
    }
}

// Plank boards, horizontal or vertical, with grain and nails.
void planks(Image& img, const Colour& base, int32_t boards, bool vertical, uint32_t seed)
{
    // Integer division: 4 boards are 32 pixels wide each.
    const int32_t width = kCell / boards;
    for (int32_t y = 0; y < kCell; ++y)
        for (int32_t x = 0; x < kCell; ++x) {
            // Working in along and across lets one loop serve both directions; only this line and
            // the nails below know which way the boards run.
            const int32_t along = vertical ? y : x, across = vertical ? x : y;
            const int32_t board = across / width;
            // Dividing by 24 along the board and by 2.5 across it stretches the noise into long
            // thin streaks. The shift by board and the seed per board stop the grain from running
            // on from one board into the next.
            const float grain = valueNoise(along / 24.0f, across / 2.5f + board * 7.0f, 0, seed + board);
            float f = 0.85f + 0.3f * grain + 0.08f * (latticeValue(board, 0, seed) - 0.5f);
            // The first and last pixel of each board are darkened, so two neighbours make a groove
            // two pixels wide. With 32-pixel boards, rows 31 and 32 form the first one.
            if (across % width == 0 || across % width == width - 1)
                f *= 0.55f;
            img.set(x, y, shade(base, f));
        }
    for (int32_t b = 0; b < boards; ++b)
        for (int32_t end : {6, kCell - 7}) {
            // The nails sit on the board's centre line, 6 pixels in from either end: 6 from the
            // start, and 121 where the last pixel is 127.
            const float across = b * width + width * 0.5f;
            img.circle(vertical ? across : end, vertical ? end : across, 2.2f, rgb(0x2A2A2A));
        }
}

// Courses of bricks or cut stones, with mortar.
void masonry(Image& img, const Colour& stone, const Colour& mortar, int32_t rows, int32_t perRow, float rough,
             uint32_t seed)
{
    // The mortar is never drawn as lines. It is whatever part of this fill the smaller bricks
    // leave uncovered.
    img.fill(mortar);
    const int32_t h = kCell / rows, w = kCell / perRow;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = -1; c <= perRow; ++c) {
            // Odd courses shift by half a brick. With w = 64 and c = 0, an even course starts at 0
            // and an odd one at 32.
            const int32_t x = c * w + (r % 2) * (w / 2);
            // The 10 keeps the lattice coordinate positive, since c starts at -1.
            const float f = 0.85f + 0.3f * latticeValue(c + 10, r, seed);
            // Three pixels short both ways and placed one pixel in, so a joint is three pixels
            // wide: two after one brick and one before the next.
            Image brick(w - 3, h - 3);
            // Seeds step by 17 per course, more than the range of c in the calls here, so no two
            // bricks of a face share a seed. Equal seeds would show as repeated noise, because
            // every brick is painted from its own origin.
            ground(brick, shade(stone, f), rough, 4, seed + r * 17 + c);
            brick.bevel(0, 0, brick.width(), brick.height(), 3, 0.25f);
            for (int32_t j = 0; j < brick.height(); ++j)
                for (int32_t i = 0; i < brick.width(); ++i) {
                    // A brick that crosses the right edge continues at the left, so the face tiles
                    // sideways. The second modulo is for negative x, where C++ keeps the sign: -63
                    // % 128 is -63, and adding 128 gives 65. Where two values of c land on the
                    // same place, the later brick covers the earlier one completely.
                    const int32_t px = ((x + 1 + i) % kCell + kCell) % kCell;
                    img.set(px, r * h + 1 + j, brick.get(i, j));
                }
        }
}

// Rounded field stones packed in mortar (nearest of jittered points).
void cobbles(Image& img, const Colour& stone, const Colour& mortar, int32_t cells, uint32_t seed)
{
    const float size = static_cast<float>(kCell) / cells;
    for (int32_t y = 0; y < kCell; ++y)
        for (int32_t x = 0; x < kCell; ++x) {
            // Each pixel keeps the distances to its nearest and second nearest stone centres.
            // Their difference tells how far it is from the border between those two stones.
            float best = 1e9f, second = 1e9f;
            int32_t bestId = 0;
            const int32_t cx = static_cast<int32_t>(x / size), cy = static_cast<int32_t>(y / size);
            for (int32_t j = -1; j <= 1; ++j)
                for (int32_t i = -1; i <= 1; ++i) {
                    // The unwrapped cell places the point while the wrapped one picks its jitter.
                    // With 5 cells, column -1 uses the jitter of column 4 but lies left of the
                    // face, so stones cut by one edge match up at the opposite edge.
                    const int32_t gx = cx + i, gy = cy + j;
                    const int32_t wx = (gx % cells + cells) % cells, wy = (gy % cells + cells) % cells;
                    // The jitter keeps a centre between 0.2 and 0.8 of its cell, so that centres
                    // in neighbouring cells cannot meet.
                    const float px = (gx + 0.2f + 0.6f * latticeValue(wx, wy, seed)) * size;
                    const float py = (gy + 0.2f + 0.6f * latticeValue(wx, wy, seed + 1)) * size;
                    const float d = std::hypot(px - x, py - y);
                    if (d < best) {
                        // The old best has to move down before it is overwritten, or the runner-up
                        // would be lost.
                        second = best;
                        best = d;
                        // Built from the wrapped cell, so a stone split by the edge of the face
                        // gets one shade on both sides.
                        bestId = wy * cells + wx;
                    } else if (d < second) {
                        second = d;
                    }
                }
            const float edge = second - best;
            // Between two centres the difference grows by two for each pixel moved off the border,
            // so a limit of 3 gives a joint about three pixels wide there, and wider away from
            // that line.
            if (edge < 3.0f) {
                img.set(x, y, mortar);
            } else {
                // Adds one shade per stone and a brightening towards the middle that stops at edge
                // 12. This runs from 0.03 beside the mortar to 0.12 and makes the stone look
                // rounded.
                const float f = 0.8f + 0.35f * latticeValue(bestId, 7, seed) + std::min(edge, 12.0f) * 0.01f;
                img.set(x, y, shade(stone, f * (0.92f + 0.16f * valueNoise(x / 9.0f, y / 9.0f, 0, seed))));
            }
        }
}

// A steel plate: brushed noise, bevelled edge, rivets; `panels` across.
void metalPlate(Image& img, const Colour& base, int32_t panels, bool rivets, uint32_t seed)
{
    // The noise is stretched 40 to 1.5, which gives fine horizontal brush marks.
    for (int32_t y = 0; y < kCell; ++y)
        for (int32_t x = 0; x < kCell; ++x)
            img.set(x, y, shade(base, 0.9f + 0.2f * valueNoise(x / 40.0f, y / 1.5f, 0, seed)));
    const int32_t w = kCell / panels;
    for (int32_t p = 0; p < panels; ++p)
        for (int32_t q = 0; q < panels; ++q) {
            img.bevel(p * w, q * w, w, w, 4, 0.35f);
            if (rivets)
                for (int32_t k = 0; k < 4; ++k) {
                    // Bit 0 of k chooses left or right and bit 1 top or bottom, each 9 pixels in
                    // from the panel's edge. In a 64-pixel panel that is 9 and 55.
                    const float rx = p * w + ((k & 1) ? w - 9.0f : 9.0f), ry = q * w + ((k & 2) ? w - 9.0f : 9.0f);
                    img.circle(rx, ry, 3.2f, shade(base, 0.55f));
                    // Smaller and moved up and left by 0.8, so it stays inside the dark disc and
                    // leaves a shadow at the lower right.
                    img.circle(rx - 0.8f, ry - 0.8f, 2.0f, shade(base, 1.4f));
                }
        }
}

// Ground first, then short bright strokes over it. A half turn of angles is enough, because a
// stroke looks the same from either end.
void grassTop(Image& img, const Colour& c, uint32_t seed)
{
    ground(img, c, 0.18f, 8, seed);
    for (int32_t i = 0; i < 140; ++i) {
        const float x = latticeValue(i, 5, seed) * kCell, y = latticeValue(i, 6, seed) * kCell;
        const float a = latticeValue(i, 7, seed) * kPi;
        img.line(x, y, x + 5.0f * std::cos(a), y + 5.0f * std::sin(a), 1.3f, shade(c, 1.3f));
    }
}

// A side face: soil below, a cap of grass or snow with a ragged lower edge.
void cappedSide(Image& img, const Colour& soil, const Colour& cap, float depth, uint32_t seed)
{
    // Soil is painted over the whole cell and the cap laid over it afterwards, so pebbles near the
    // top disappear under the cap.
    ground(img, soil, 0.2f, 8, seed);
    pebbles(img, shade(soil, 0.8f), 10, 2.5f, seed + 3);
    for (int32_t x = 0; x < kCell; ++x) {
        // Sampled along one line of the noise, so each column has one depth. A depth of 22 gives
        // an edge from 22 to 32 when the noise runs from 0 to 1.
        const float edge = depth + 10.0f * valueNoise(x / 10.0f, 0.5f, 13, seed);
        // The last three pixels above the edge are darkened as a shadow. With an edge of 25.4,
        // those are rows 23 to 25.
        for (int32_t y = 0; y < kCell && y < edge; ++y)
            img.set(x, y, shade(cap, 0.9f + 0.2f * valueNoise(x / 6.0f, y / 6.0f, 0, seed + 9) - (edge - y < 3 ? 0.2f : 0.0f)));
    }
}

// Crystals of a resource in rock.
void ore(Image& img, const Colour& rock, const Colour& crystal, uint32_t seed)
{
    ground(img, shade(rock, 0.7f), 0.18f, 8, seed);
    for (int32_t i = 0; i < 16; ++i) {
        const float x = 14 + latticeValue(i, 1, seed) * 100, y = 18 + latticeValue(i, 2, seed) * 100;
        const float s = 8 + 7 * latticeValue(i, 3, seed);
        // The whole crystal in the dark shade; the next triangle covers all but its left facet.
        // For s = 10 the base runs from x - 10 to x + 10, and the bright part starts at x - 2.
        img.triangle(x, y - s * 1.6f, x - s, y + s * 0.6f, x + s, y + s * 0.6f, shade(crystal, 0.75f));
        img.triangle(x, y - s * 1.6f, x - s * 0.2f, y + s * 0.6f, x + s, y + s * 0.6f, crystal);
        img.line(x - s * 0.3f, y - s * 0.6f, x - s * 0.05f, y - s * 1.2f, 1.5f, rgb(0xFFFFFF, 0.8f));
    }
}

// Fine ground with dark single-pixel pits, then the bevels of the chosen style. The bevels come
// last so that their edges lie over the pits and the hazard stripes. A style other than 1, 2 or 3
// gives one slab.
void concrete(Image& img, const Colour& base, int32_t style, uint32_t seed)
{
    ground(img, base, 0.06f, 16, seed);
    for (int32_t i = 0; i < 300; ++i)
        img.set(static_cast<int32_t>(latticeValue(i, 1, seed) * kCell), static_cast<int32_t>(latticeValue(i, 2, seed) * kCell),
                shade(base, 0.7f));
    if (style == 1) {  // poured slabs
        img.bevel(0, 0, kCell, kCell / 2, 3, 0.3f);
        img.bevel(0, kCell / 2, kCell, kCell / 2, 3, 0.3f);
    } else if (style == 2) {  // four tiles
        for (int32_t q = 0; q < 4; ++q)
            img.bevel((q % 2) * 64, (q / 2) * 64, 64, 64, 3, 0.3f);
    } else if (style == 3) {  // hazard band
        // Summing x and y makes the stripes diagonal, ten pixels wide measured along a row. In row
        // 100, x from 0 to 9 is dark and from 10 to 19 yellow.
        for (int32_t y = 100; y < 120; ++y)
            for (int32_t x = 0; x < kCell; ++x)
                img.set(x, y, ((x + y) / 10) % 2 ? rgb(0xD8B020) : rgb(0x222222));
        img.bevel(0, 0, kCell, kCell, 3, 0.3f);
    } else {
        img.bevel(0, 0, kCell, kCell, 4, 0.3f);
    }
}

// Face n of the block atlas: the materials of the chunk meshes. The base
// colours follow the debris colours of the same materials, so that dust
// and chips match the face they come from.
void paintFace(Image& img, int32_t n)
{
    // The face number feeds the seed, so two faces of the same material differ, and moving a
    // material to another number changes its pattern as well. Plants count from 2000 to stay clear
    // of these seeds.
    const uint32_t seed = 1000u + static_cast<uint32_t>(n);
    switch (n) {
    case 0: ground(img, rgb(0x3E7A8C), 0.15f, 4, seed); break;                       // water
    case 1: grassTop(img, rgb(0x4E7A2A), seed); break;                               // grass top
    case 2: cappedSide(img, rgb(0x6B4E2A), rgb(0x4E7A2A), 22, seed); break;          // grass side
    case 3: ground(img, rgb(0x6B4E2A), 0.22f, 8, seed); pebbles(img, rgb(0x4F3A20), 18, 2.5f, seed); break;  // dirt
    case 4: ground(img, rgb(0xD8C48A), 0.08f, 16, seed); break;                      // sand
    case 5: ground(img, rgb(0x8E8058), 0.12f, 16, seed); pebbles(img, rgb(0x6E6444), 30, 1.5f, seed); break;  // dark sand
    case 6: cobbles(img, rgb(0x7A7250), rgb(0x4A4530), 5, seed); break;                 // rock
    case 7: ground(img, rgb(0x5C574C), 0.3f, 4, seed); pebbles(img, rgb(0x9A958A), 60, 1.2f, seed); break;   // granite
    case 8: ground(img, rgb(0xF2F6FA), 0.05f, 8, seed); break;                       // snow top
    case 9: cappedSide(img, rgb(0x6B4E2A), rgb(0xF2F6FA), 28, seed); break;          // snow side
    case 10: {                                                                        // snowy granite side
        ground(img, rgb(0x5C574C), 0.3f, 4, seed);
        cappedSide(img, rgb(0x5C574C), rgb(0xF2F6FA), 26, seed);
        break;
    }
    case 11: case 15: {                                                               // leaves, snowy leaves
        const Colour leaf = n == 15 ? rgb(0x4B6B1E) : rgb(0xDDE6EA);
        ground(img, shade(leaf, 0.6f), 0.2f, 8, seed);
        for (int32_t i = 0; i < 90; ++i) {
            const float x = latticeValue(i, 1, seed) * kCell, y = latticeValue(i, 2, seed) * kCell;
            img.circle(x, y, 5.0f + 3.0f * latticeValue(i, 3, seed), shade(leaf, 0.8f + 0.4f * latticeValue(i, 4, seed)));
        }
        break;
    }
    case 12: ground(img, rgb(0xBFD8E4), 0.05f, 4, seed); img.bevel(0, 0, kCell, kCell, 6, 0.4f); break;  // ice
    case 13: {                                                                        // trunk top: rings
        img.fill(rgb(0x43372A));
        // Largest disc first, each smaller one leaving a ring seven pixels wide. Radii 56, 42, 28
        // and 14 are multiples of 14 and come out darker, so the rings alternate.
        for (int32_t r = 56; r > 0; r -= 7)
            img.circle(64, 64, static_cast<float>(r), shade(rgb(0xC7C1A7), r % 14 ? 1.0f : 0.8f));
        img.circle(64, 64, 4, rgb(0x6A5A40));
        break;
    }
    case 14:                                                                          // bark
        // Noise stretched downwards makes the furrows. Across the cell x / 4 covers 32 units, the
        // same number as the period argument, so the two must change together.
        for (int32_t y = 0; y < kCell; ++y)
            for (int32_t x = 0; x < kCell; ++x)
                img.set(x, y, shade(rgb(0x55442F), 0.7f + 0.6f * valueNoise(x / 4.0f, y / 30.0f, 32, seed)));
        break;
    case 16: ore(img, rgb(0x6E6A60), rgb(0xE0C060), seed); break;   // mineral deposit
    case 17: ore(img, rgb(0x6E6A60), rgb(0x40A0FF), seed); break;   // rare blue
    case 18: ore(img, rgb(0x6E6A60), rgb(0x40E060), seed); break;   // rare green
    case 19: ore(img, rgb(0x6E6A60), rgb(0xF4F4FF), seed); break;   // rare white
    case 20: ore(img, rgb(0x6B4E2A), rgb(0xFFD040), seed); break;   // gold in soil
    case 21: ore(img, rgb(0x5C574C), rgb(0xE04040), seed); break;
    case 22: ore(img, rgb(0x5C574C), rgb(0xB060F0), seed); break;
    case 23: {                                                        // a held plant: seedlings in a tray
        planks(img, rgb(0x7A5A36), 4, false, seed);
        for (int32_t i = 0; i < 5; ++i) {
            const float x = 16 + i * 24.0f;
            img.line(x, 110, x, 50, 4, rgb(0x3E8A2A));
            img.circle(x - 8, 58, 9, rgb(0x52A83A));
            img.circle(x + 8, 70, 9, rgb(0x52A83A));
        }
        break;
    }
    case 24: planks(img, rgb(0x6A3A1C), 4, false, seed); break;
    case 25: planks(img, rgb(0x7E6250), 5, true, seed); break;
    case 26: planks(img, rgb(0x70644A), 3, false, seed); img.line(8, 8, 120, 120, 10, rgb(0x4A3F2A)); break;
    case 27: planks(img, rgb(0x70644A), 4, false, seed);
        // Rows 10 to 19 and 108 to 117, which leaves ten rows free at the top and at the bottom.
        for (int32_t y : {10, 108}) img.fillRect(0, y, kCell, 10, rgb(0x8A8A90));
        break;                                                                       // wood with steel bands
    // Four courses of 32 rows put a joint at rows 62 to 64, and the steel band over rows 60 to 67
    // hides it.
    case 28: masonry(img, rgb(0xE8DDD4), rgb(0x8A8A90), 4, 2, 0.1f, seed); img.fillRect(0, 60, kCell, 8, rgb(0x707078)); break;  // stone with steel
    case 29: masonry(img, rgb(0xC4C1BA), rgb(0x5A4A30), 4, 2, 0.1f, seed); img.fillRect(0, 0, kCell, 12, rgb(0x6A5030)); img.fillRect(0, 116, kCell, 12, rgb(0x6A5030)); break;
    case 30: masonry(img, rgb(0xDACCA8), rgb(0xB0A070), 4, 2, 0.08f, seed); break;   // sandstone blocks
    case 31: ground(img, rgb(0xDACCA8), 0.08f, 4, seed);                              // layered sandstone
        for (int32_t y = 0; y < kCell; y += 16) img.fillRect(0, y, kCell, 2, rgb(0xB8A47C));
        break;
    case 32: cobbles(img, rgb(0x96864E), rgb(0x5A5030), 4, seed); break;
    case 33: masonry(img, rgb(0x878587), rgb(0x505050), 3, 2, 0.12f, seed); break;
    case 34: masonry(img, rgb(0x878587), rgb(0x505050), 2, 1, 0.15f, seed); break;
    case 35: masonry(img, rgb(0x9A4A2E), rgb(0xC8BCA8), 8, 4, 0.1f, seed); break;   // brick
    case 36: concrete(img, rgb(0x8A8683), 0, seed); break;
    case 37: concrete(img, rgb(0x7F7872), 1, seed); break;
    case 38: concrete(img, rgb(0x7F7872), 2, seed); break;
    case 39: concrete(img, rgb(0x7F7872), 3, seed); break;
    case 40: case 41: {                                                              // scrap metal: patches
        const Colour base = n == 40 ? rgb(0x817D75) : rgb(0x6A5A48);
        metalPlate(img, base, 1, false, seed);
        for (int32_t i = 0; i < 6; ++i) {
            const int32_t x = static_cast<int32_t>(latticeValue(i, 1, seed) * 90), y = static_cast<int32_t>(latticeValue(i, 2, seed) * 90);
            const int32_t w = 20 + static_cast<int32_t>(latticeValue(i, 3, seed) * 30);
            const Colour patch = i % 2 ? rgb(0x8A4A28) : shade(base, 0.8f);
            img.fillRect(x, y, w, w * 2 / 3, patch);
            img.bevel(x, y, w, w * 2 / 3, 2, 0.4f);
            img.circle(x + 4.0f, y + 4.0f, 1.8f, rgb(0x303030));
        }
        break;
    }
    case 42: metalPlate(img, rgb(0x707058), 2, true, seed); break;
    case 43: metalPlate(img, rgb(0x707058), 1, true, seed); img.ring(64, 64, 30, 6, rgb(0x505040)); break;
    case 44: metalPlate(img, rgb(0x706C61), 2, false, seed); for (int32_t x = 12; x < kCell; x += 16) img.line(x, 6, x, 122, 3, rgb(0x58554C)); break;
    case 45: metalPlate(img, rgb(0x706C61), 1, true, seed); img.line(10, 10, 118, 118, 6, rgb(0x58554C)); img.line(118, 10, 10, 118, 6, rgb(0x58554C)); break;
    case 46: metalPlate(img, rgb(0x545955), 4, true, seed); break;
    case 47: metalPlate(img, rgb(0x545955), 1, false, seed);                           // diamond tread
        // Every second row of treads starts 8 pixels further right. The pattern repeats after 32
        // rows and 16 columns, both of which divide 128, so it continues across neighbouring
        // blocks.
        for (int32_t y = 8; y < kCell; y += 16) for (int32_t x = (y / 16 % 2) * 8 + 4; x < kCell; x += 16) img.line(x - 3, y + 3, x + 3, y - 3, 3, rgb(0x7A807C));
        break;
    case 48: metalPlate(img, rgb(0x64605D), 2, true, seed); break;
    case 49: metalPlate(img, rgb(0x3F4437), 2, true, seed); img.fillRect(0, 58, kCell, 12, rgb(0xC0A020)); break;
    case 50: metalPlate(img, rgb(0x8A8783), 3, false, seed); break;
    case 51: case 52: {                                                              // mesh: bars over darkness
        img.fill(rgb(0x101414));
        const int32_t step = n == 51 ? 16 : 32;
        // Runs up to and including kCell, so there is a bar on both outer edges; half of each
        // shows, and two blocks side by side complete it.
        for (int32_t k = 0; k <= kCell; k += step) {
            img.line(k, 0, k, kCell, n == 51 ? 3.0f : 5.0f, rgb(0x505858));
            img.line(0, k, kCell, k, n == 51 ? 3.0f : 5.0f, rgb(0x505858));
        }
        img.bevel(0, 0, kCell, kCell, 6, 0.4f);
        break;
    }
    case 53: case 54: {                                                              // tech metal: lit circuit lines
        metalPlate(img, n == 53 ? rgb(0x656E6B) : rgb(0x8F8F92), 2, false, seed);
        const Colour glow = n == 53 ? rgb(0x40E0FF) : rgb(0xFF9A30);
        for (int32_t i = 0; i < 6; ++i) {
            // The longest line ends at x + 52 = 122 and y + 10 = 122, so the circuits stay inside
            // the cell for random values up to 1.
            const float y = 12 + i * 20.0f, x = 10 + latticeValue(i, 1, seed) * 60;
            img.line(x, y, x + 40, y, 2.5f, glow);
            img.line(x + 40, y, x + 52, y + 10, 2.5f, glow);
            img.circle(x, y, 3.5f, glow);
        }
        break;
    }
    case 55: metalPlate(img, rgb(0xCCCCCC), 2, true, seed); break;
    case 56: planks(img, rgb(0x9B845E), 4, true, seed); img.bevel(0, 0, kCell, kCell, 8, 0.5f); break;      // crate
    case 57: {                                                                                              // TNT
        img.fill(rgb(0x801810));
        for (int32_t x = 0; x < kCell; x += 21) {
            // Sticks are 19 wide at a pitch of 21, so two pixels of the dark fill show between
            // them. The paper label has to come after this loop to lie across the sticks.
            img.roundedBox(x + 1.0f, 0, 19, kCell, 4, rgb(0xC0281C));
            img.bevel(x + 1, 0, 19, kCell, 3, 0.3f);
        }
        img.fillRect(0, 46, kCell, 36, rgb(0xF0E8D0));
        // "TNT" in strokes: T, N, T.
        const Colour ink = rgb(0x202020);
        // Each letter is 22 wide: T from 22, N from 53 and T from 84 to 106, with gaps of 9, which
        // centres the word on 64.
        for (float x : {22.0f, 84.0f}) {
            img.line(x, 54, x + 22, 54, 5, ink);
            img.line(x + 11, 54, x + 11, 75, 5, ink);
        }
        img.line(53, 75, 53, 54, 5, ink);
        img.line(53, 54, 75, 75, 5, ink);
        img.line(75, 75, 75, 54, 5, ink);
        break;
    }
    case 58: ground(img, rgb(0x5C6150), 0.1f, 8, seed); masonry(img, rgb(0x5C6150), rgb(0x3A3E32), 2, 2, 0.1f, seed); break;
    case 59: concrete(img, rgb(0xCCCCCC), 2, seed); break;
    // Paintable blocks: light and nearly grey, the paint colour tints them.
    case 60: ground(img, rgb(0xE6E6E6), 0.04f, 8, seed); img.bevel(0, 0, kCell, kCell, 6, 0.25f); break;
    case 61: planks(img, rgb(0xD8D2C8), 4, false, seed); break;
    case 62: masonry(img, rgb(0xDCDCDC), rgb(0xA0A0A0), 4, 2, 0.06f, seed); break;
    default: metalPlate(img, rgb(0xD4D4D4), 2, true, seed); break;                  // 63: paintable metal
    }
}

// Plant j: drawn on transparency, standing on the cell's bottom edge.
void paintPlant(Image& img, int32_t j)
{
    const uint32_t seed = 2000u + static_cast<uint32_t>(j);
    // Blades grow from row 127 upwards to between 0.6 and 1 times the height, and the tip moves
    // sideways by at most half of lean. Value 1 decides the root's x; the wheat ears and reed
    // heads read the same value to stand over their own blades, so their loops must keep the same
    // count and the same 108 spread.
    auto blades = [&](int32_t count, const Colour& c, float height, float lean) {
        for (int32_t i = 0; i < count; ++i) {
            const float x = 10 + latticeValue(i, 1, seed) * 108, h = height * (0.6f + 0.4f * latticeValue(i, 2, seed));
            const float dx = (latticeValue(i, 3, seed) - 0.5f) * lean;
            img.line(x, 127, x + dx, 127 - h, 3.0f, shade(c, 0.8f + 0.4f * latticeValue(i, 4, seed)));
        }
    };
    switch (j) {
    case 0: blades(40, rgb(0xB0C890), 50, 16); break;                   // plains grass (tinted)
    case 1: blades(30, rgb(0x6A9A3A), 110, 30); break;                  // tall grass
    case 2: blades(26, rgb(0xC0D8A0), 80, 24); break;                   // grass (tinted)
    case 3: blades(18, rgb(0xC8A850), 100, 10);                          // wheat with ears
        for (int32_t i = 0; i < 18; ++i) img.circle(10 + latticeValue(i, 1, seed) * 108, 30 + latticeValue(i, 2, seed) * 20, 5, rgb(0xE0C060));
        break;
    case 4: blades(24, rgb(0x7AB04A), 70, 40); break;                   // rice
    case 5: case 6: {                                                   // bush, berry bush
        for (int32_t i = 0; i < 24; ++i)
            img.circle(24 + latticeValue(i, 1, seed) * 80, 60 + latticeValue(i, 2, seed) * 60, 14, shade(rgb(0x3E7A2A), 0.7f + 0.5f * latticeValue(i, 3, seed)));
        if (j == 6)
            for (int32_t i = 0; i < 14; ++i) img.circle(24 + latticeValue(i, 5, seed) * 80, 64 + latticeValue(i, 6, seed) * 50, 4.5f, rgb(0xC02040));
        break;
    }
    case 7: img.line(64, 127, 64, 60, 5, rgb(0x6A4A2A)); img.circle(52, 62, 14, rgb(0x5AA040)); img.circle(76, 54, 14, rgb(0x5AA040)); break;  // sapling
    // Rows grow downwards, so -kPi / 2 points up. Branch 3 is upright and the outer ones lean
    // about 60 degrees to either side.
    case 8: for (int32_t i = 0; i < 7; ++i) { const float a = -kPi / 2 + (i - 3) * 0.35f; img.line(64, 127, 64 + 70 * std::cos(a), 127 + 70 * std::sin(a), 3, rgb(0x8A6A40)); } break;  // dead plant
    // Each segment ends at the point where the next one begins, because both use the same sine of
    // y. Without that the stalk would break into pieces.
    case 9: for (int32_t i = 0; i < 5; ++i) { const float x = 20 + i * 22.0f; for (int32_t y = 127; y > 10; y -= 8) img.line(x + 5 * std::sin(y / 12.0f), y, x + 5 * std::sin((y - 8) / 12.0f), y - 8, 5, rgb(0x4A7A30)); } break;  // kelp
    case 10: blades(20, rgb(0x4A8A30), 60, 20);                          // flowers
        for (int32_t i = 0; i < 9; ++i) {
            const float x = 16 + latticeValue(i, 1, seed) * 96, y = 50 + latticeValue(i, 2, seed) * 40;
            const Colour petal = i % 3 == 0 ? rgb(0xF04060) : i % 3 == 1 ? rgb(0xF0E040) : rgb(0x8060F0);
            // 1.2566 is a fifth of a full turn. The yellow centre is drawn after the petals so
            // that it covers where they meet.
            for (int32_t p = 0; p < 5; ++p) img.circle(x + 6 * std::cos(p * 1.2566f), y + 6 * std::sin(p * 1.2566f), 4.5f, petal);
            img.circle(x, y, 3, rgb(0xFFF0A0));
        }
        break;
    case 11: img.fillRect(58, 80, 12, 48, rgb(0xE8E0D0)); img.circle(64, 80, 34, rgb(0xC03020)); img.fillRect(20, 80, 90, 40, Colour{0, 0, 0, 0});  // mushroom
        // The stem is drawn again because the transparent rectangle that removes the lower half of
        // the cap also covers the stem.
        img.fillRect(58, 80, 12, 48, rgb(0xE8E0D0));
        for (int32_t i = 0; i < 5; ++i) img.circle(44 + i * 10.0f, 62 + (i % 2) * 8.0f, 4, rgb(0xF8F0E0));
        break;
    case 12: for (int32_t i = 0; i < 6; ++i) { const float a = -kPi / 2 + (i - 2.5f) * 0.45f; img.line(64, 127, 64 + 60 * std::cos(a), 70 + 50 * std::sin(a), 9, rgb(0x2E9A40)); } break;  // tropical
    case 13: blades(14, rgb(0x7A8A40), 120, 6);                          // reeds with heads
        for (int32_t i = 0; i < 14; ++i) img.roundedBox(7 + latticeValue(i, 1, seed) * 108, 12 + latticeValue(i, 2, seed) * 30, 6, 18, 3, rgb(0x6A4A2A));
        break;
    case 14: for (int32_t i = 0; i < 9; ++i) { const float a = -kPi + i * kPi / 8; img.line(64, 124, 64 + 56 * std::cos(a), 124 + 56 * std::sin(a), 6, rgb(0xF0F0F0)); }  // fan coral (tinted)
        img.ring(64, 124, 40, 4, rgb(0xE0E0E0));
        break;
    // Seven discs per frond, 9 pixels apart, shrinking from radius 5.5 to 2.5 towards the tip.
    default: for (int32_t i = 0; i < 5; ++i) { const float a = -kPi / 2 + (i - 2) * 0.5f; for (int32_t k = 1; k < 8; ++k) img.circle(64 + k * 9 * std::cos(a), 127 + k * 9 * std::sin(a), 6 - k * 0.5f, rgb(0x3E8A3A)); } break;  // fern
    }
}

// Frame `frame` of the looping water animation; frame 0 is still.
Image paintWater(int32_t frame)
{
    Image img(kCell, kCell);
    // One full turn over 32 frames, so frame 32 would equal frame 0 and the animation closes
    // without a jump.
    const float phase = frame * 2.0f * kPi / 32.0f;
    for (int32_t y = 0; y < kCell; ++y)
        for (int32_t x = 0; x < kCell; ++x) {
            const float u = x / 128.0f, v = y / 128.0f;
            // The factors of u and v are whole numbers, so each wave completes whole cycles across
            // the cell and meets itself at the edges. The factors of phase must be whole as well,
            // or the loop would jump at its end.
            const float w = std::sin((u * 3 + v) * 2 * kPi + phase) + std::sin((v * 4 - u * 2) * 2 * kPi - phase * 2);
            // The sampling point moves round a small circle and is back where it started after 32
            // frames. A steady drift would not return.
            const float n = fractalNoise(u + std::cos(phase) * 0.03f, v + std::sin(phase) * 0.03f, 4, 3, 77);
            const float f = 0.85f + 0.08f * w + 0.25f * (n - 0.5f);
            Colour c = shade(rgb(0x3E86A0), f);
            // Crests only: the two sines add up to at most 2, so the mix reaches at most 0.6. For
            // w = 1.8 it is 0.3.
            if (w > 1.6f)
                c = mix(c, rgb(0xDDF4FF), (w - 1.6f) * 1.5f);
            img.set(x, y, c);
        }
    return img;
}

}  // namespace

// Each atlas is filled completely, image and frames together, before it is moved into the result.
// Pictures that stand alone get an empty frame list.
std::vector<PaintedTexture> paintBlockTextures()
{
    std::vector<PaintedTexture> out;

    PaintedTexture blocks{"block_textures.pvr", Image(8 * kCell, 8 * kCell), {}};
    for (int32_t n = 0; n < 64; ++n) {
        // A fresh image per face, so a stroke that runs over the edge cannot mark the neighbouring
        // cell in the atlas.
        Image face(kCell, kCell);
        paintFace(face, n);
        // Row by row: face 10 lands in column 2 of row 1, at x = 256, y = 128. The frame's name
        // carries the same number as the case in paintFace.
        const int32_t x = (n % 8) * kCell, y = (n / 8) * kCell;
        blocks.image.paste(face, x, y);
        blocks.frames.push_back({"block_face" + std::to_string(n), x, y, kCell, kCell});
    }
    out.push_back(std::move(blocks));

    PaintedTexture plants{"block_plant_textures.pvr", Image(4 * kCell, 4 * kCell), {}};
    for (int32_t j = 0; j < 16; ++j) {
        Image plant(kCell, kCell);
        paintPlant(plant, j);
        const int32_t x = (j % 4) * kCell, y = (j / 4) * kCell;
        plants.image.paste(plant, x, y);
        plants.frames.push_back({"block_plant_face" + std::to_string(j), x, y, kCell, kCell});
    }
    out.push_back(std::move(plants));

    out.push_back({"block_water0.png", paintWater(0), {}});
    // File numbers are one ahead of the frames, so block_water1 shows the same picture as
    // block_water0, the still one, and block_water32 shows frame 31.
    for (int32_t n = 1; n <= 32; ++n)
        out.push_back({"block_water" + std::to_string(n) + ".pvr", paintWater(n - 1), {}});

    // Glass: a pale pane with a frame and a glint; fence: bars on transparency.
    Image glass(kCell, kCell);
    glass.fill(rgb(0xBFE4F0, 0.35f));
    glass.bevel(0, 0, kCell, kCell, 8, 0.6f);
    glass.line(30, 90, 90, 30, 8, rgb(0xFFFFFF, 0.7f));
    glass.line(50, 100, 100, 50, 4, rgb(0xFFFFFF, 0.5f));
    out.push_back({"block_glass.pvr", std::move(glass), {}});
    Image grate(kCell, kCell);
    // Bars at 8, 36, 64, 92 and 120, evenly placed about the centre. Drawing one vertical and one
    // horizontal per step puts the horizontal on top on the diagonal and below it, and the
    // vertical on top above it.
    for (int32_t k = 8; k < kCell; k += 28) {
        grate.line(k, 4, k, 124, 7, rgb(0x6A6E70));
        grate.line(4, k, 124, k, 7, rgb(0x7A7E80));
    }
    // The rails come last and cover the ends of the upright bars, which stop at rows 4 and 124.
    grate.line(2, 2, 126, 2, 6, rgb(0x50545A));
    grate.line(2, 126, 126, 126, 6, rgb(0x50545A));
    out.push_back({"block_grate.pvr", std::move(grate), {}});
    return out;
}
