/*
 * Paints the effect textures in memory and returns them with their file names. paintEffectTextures
 * lays out particle sheets through sheet, which gives each cell its own corner, shape and seed and
 * hands it to paintParticle; blood splats and the single images are drawn beside it. Shapes come
 * either from a per-pixel alpha formula written with Image::set, or from soft-edged Image
 * primitives blended over each other. Variation comes from the noise functions and fixed seeds
 * rather than a running random state, so a changed seed alters only the shapes drawn with it.
 */
#include "tools/texgen/Effects.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/texgen/Noise.h"

namespace {

constexpr float kPi = 3.14159265f;

// Each value has a branch in paintParticle's switch, smoke and cloud sharing one. A value added
// here without a branch would leave its cell transparent.
enum class Particle { glow, smoke, spark, flame, ring, debris, drop, flash, star, bolt, pixels, streak, bubble, cloud };

// One particle shape, white or coloured, in the square (x, y, size) with a
// transparent margin; the effects tint and fade it.
void paintParticle(Image& img, Particle kind, float x, float y, float size, uint32_t seed)
{
    // The radius is 0.45 of the size, not 0.5, so a 128-pixel cell keeps 6.4 clear pixels on each
    // side and neighbouring cells do not bleed into each other when sampled.
    const float cx = x + size * 0.5f, cy = y + size * 0.5f, r = size * 0.45f;
    // Runs alphaOf over the cell with dx and dy scaled so that the circle's edge lies at d = 1.
    // Results are clamped, so a formula may run below 0 or above 1 to shape its falloff. Pixels
    // are replaced, not blended, so a second radial pass would overwrite the first wherever its
    // alpha is above 0.
    auto radial = [&](auto alphaOf, auto colourOf) {
        for (int32_t j = static_cast<int32_t>(y); j < static_cast<int32_t>(y + size); ++j)
            for (int32_t i = static_cast<int32_t>(x); i < static_cast<int32_t>(x + size); ++i) {
                const float dx = (i + 0.5f - cx) / r, dy = (j + 0.5f - cy) / r;
                const float d = std::hypot(dx, dy);
                if (d >= 1.0f)  // nothing reaches the cell's edge
                    continue;
                const float a = std::clamp(alphaOf(d, dx, dy), 0.0f, 1.0f);
                if (a > 0.0f)
                    img.set(i, j, Colour{colourOf(d).r, colourOf(d).g, colourOf(d).b, a});
            }
    };
    const Colour white{1, 1, 1, 1};
    switch (kind) {
    case Particle::glow:
        radial([](float d, float, float) { return (1.0f - d) * (1.0f - d); }, [&](float) { return white; });
        break;
    case Particle::smoke: case Particle::cloud:
        radial([&](float d, float dx, float dy) {
            // The scaling keeps both noise coordinates between 0.25 and 0.75, a patch centred on
            // the particle.
            const float n = fractalNoise(dx * 0.25f + 0.5f, dy * 0.25f + 0.5f, 4, 3, seed);
            // Noise moves the rim: at n = 0.5 the alpha reaches 0 just at d = 1, at n = 1 already
            // at d = 0.77. The factor 1.6 lifts the centre to 1.44 for smoke and 1.12 for cloud,
            // which the clamp turns into a solid core.
            return (1.0f - d * (0.7f + 0.6f * n)) * (kind == Particle::cloud ? 0.7f : 0.9f) * 1.6f;
        }, [&](float d) { return shade(white, 0.75f + 0.25f * (1.0f - d)); });
        break;
    case Particle::spark:
        img.line(cx - r * 0.85f, cy, cx + r * 0.85f, cy, size * 0.06f, white);
        img.line(cx, cy - r * 0.4f, cx, cy + r * 0.4f, size * 0.04f, white);
        img.circle(cx, cy, size * 0.08f, white);
        break;
    case Particle::flame:
        radial([&](float d, float dx, float dy) {
            const float n = fractalNoise(dx * 0.25f + 0.5f, dy * 0.25f + 0.5f, 4, 3, seed);
            // The distance is stretched into an upright oval centred 0.2 radii above the middle.
            // At n = 0.5 it fades out 0.77 radii to either side, while the top is cut by the
            // circle; the noise term makes the outline ragged.
            return (1.0f - std::hypot(dx * 1.3f, (dy + 0.2f) * 0.8f)) * 2.0f + (n - 0.5f) - (d > 1 ? 1.0f : 0.0f);
        }, [&](float d) { return mix(rgb(0xFFF0A0), rgb(0xF04010), std::min(1.0f, d)); });
        break;
    case Particle::ring:
        // The band peaks at d = 0.8 and is gone 1/6 to either side, from about 0.63 to 0.97, so it
        // fades out before the circle's limit.
        radial([](float d, float, float) { return 1.0f - std::fabs(d - 0.8f) * 6.0f; }, [&](float) { return white; });
        break;
    case Particle::debris:
        for (int32_t k = 0; k < 5; ++k) {
            // The second lattice argument differs for angle, distance, size and shade, so one
            // chip's properties are drawn from separate lattice points.
            const float a = latticeValue(k, 1, seed) * 2 * kPi, d = r * 0.6f * latticeValue(k, 2, seed);
            const float px = cx + std::cos(a) * d, py = cy + std::sin(a) * d, s = size * (0.08f + 0.08f * latticeValue(k, 3, seed));
            img.triangle(px - s, py + s, px + s, py + s * 0.6f, px, py - s, shade(white, 0.7f + 0.3f * latticeValue(k, 4, seed)));
        }
        break;
    case Particle::drop:
        img.circle(cx, cy + r * 0.2f, r * 0.5f, white);
        // The base sits 0.15 r above the circle's centre, where the circle is about 0.48 r wide on
        // each side, so the tip joins the round part without a step.
        img.triangle(cx - r * 0.48f, cy + r * 0.05f, cx + r * 0.48f, cy + r * 0.05f, cx, cy - r * 0.8f, white);
        break;
    case Particle::flash:
        for (int32_t k = 0; k < 6; ++k) {
            // Rays start 60 degrees apart and are then jittered in angle and length. Their base
            // corners lie 0.2 r from the centre, so the 0.3 r disc painted afterwards hides where
            // they meet.
            const float a = k * kPi / 3 + latticeValue(k, 1, seed) * 0.4f, len = r * (0.6f + 0.4f * latticeValue(k, 2, seed));
            img.triangle(cx + std::cos(a) * len, cy + std::sin(a) * len, cx + std::cos(a + 1.2f) * r * 0.2f, cy + std::sin(a + 1.2f) * r * 0.2f,
                         cx + std::cos(a - 1.2f) * r * 0.2f, cy + std::sin(a - 1.2f) * r * 0.2f, rgb(0xFFF4C0));
        }
        img.circle(cx, cy, r * 0.3f, white);
        break;
    case Particle::star:
        radial([](float d, float dx, float dy) {
            // Each arm fades to nothing 1/8 of the radius from its axis. Without the max, the
            // negative part of one arm would cancel the other.
            const float rays = std::max(0.0f, 1.0f - std::fabs(dx) * 8.0f) + std::max(0.0f, 1.0f - std::fabs(dy) * 8.0f);
            return (1.0f - d) * (rays + 0.3f * (1.0f - d));
        }, [&](float) { return white; });
        break;
    // The braces give px and py a scope of their own; otherwise the later case labels would jump
    // past their initialisation, which does not compile.
    case Particle::bolt: {
        float px = x + size * 0.1f, py = cy;
        for (int32_t k = 1; k <= 6; ++k) {
            // The six segments run from 0.1 to 0.9 of the width, each starting where the last one
            // ended, so the bolt stays unbroken while its height jumps.
            const float nx = x + size * (0.1f + 0.8f * k / 6.0f), ny = cy + (latticeValue(k, 1, seed) - 0.5f) * size * 0.6f;
            img.line(px, py, nx, ny, size * 0.08f, white);
            px = nx;
            py = ny;
        }
        break;
    }
    case Particle::pixels: {
        const int32_t cells = 5;
        // Two extra cells in the divisor leave a margin one cell wide around the 5 x 5 grid.
        const float s = size / (cells + 2);
        // The 2.3 limit drops only the four corners (distance 2.83) and keeps their neighbours
        // (2.24). The lattice test then knocks out further cells, and seed + 1 keeps the shade
        // independent of that test.
        for (int32_t j = 0; j < cells; ++j)
            for (int32_t i = 0; i < cells; ++i)
                if (std::hypot(i - 2.0f, j - 2.0f) < 2.3f && latticeValue(i, j, seed) > 0.25f)
                    img.fillRect(static_cast<int32_t>(x + s * (i + 1)), static_cast<int32_t>(y + s * (j + 1)), static_cast<int32_t>(s),
                                 static_cast<int32_t>(s), shade(white, 0.7f + 0.3f * latticeValue(i, j, seed + 1)));
        break;
    }
    case Particle::streak:
        // Inside the circle the first factor stays positive, so beyond 0.2 radii from the axis the
        // product is negative and clamps to clear.
        radial([](float, float dx, float dy) { return (1.0f - std::fabs(dx)) * (1.0f - std::fabs(dy) * 5.0f); }, [&](float) { return white; });
        break;
    case Particle::bubble:
        img.ring(cx, cy, r * 0.7f, size * 0.06f, white);
        img.circle(cx - r * 0.3f, cy - r * 0.3f, r * 0.12f, white);
        break;
    }
}

// Cells are filled row by row, so the order of kinds decides which index shows which shape; a list
// shorter than count repeats, and it must not be empty because of the modulo. The side should
// cover cell * perRow, since pixels outside the image are dropped.
PaintedTexture sheet(const std::string& file, int32_t cell, int32_t perRow, int32_t count, int32_t side,
                     const std::vector<Particle>& kinds, uint32_t seed)
{
    PaintedTexture t{file, Image(side, side), {}};
    // With 128-pixel cells, 4 per row, n = 6 lands in column 2, row 1, at (256, 128). Adding n to
    // the seed makes repeated kinds differ between cells.
    for (int32_t n = 0; n < count; ++n)
        paintParticle(t.image, kinds[n % kinds.size()], (n % perRow) * cell + 0.0f, (n / perRow) * cell + 0.0f,
                      static_cast<float>(cell), seed + n);
    return t;
}

// A blood splat in red (the blood sheets are not tinted).
void blood(Image& img, float x, float y, float size, uint32_t seed)
{
    const Colour red = rgb(0xA01010);
    const float cx = x + size * 0.5f, cy = y + size * 0.5f;
    img.circle(cx, cy, size * 0.22f, red);
    for (int32_t k = 0; k < 7; ++k) {
        // With lattice values up to 1, a drop reaches at most 0.3 + 0.1 = 0.4 of the size from the
        // centre, inside the cell's half width of 0.5.
        const float a = latticeValue(k, 1, seed) * 2 * kPi, d = size * (0.15f + 0.15f * latticeValue(k, 2, seed));
        img.circle(cx + std::cos(a) * d, cy + std::sin(a) * d, size * (0.04f + 0.06f * latticeValue(k, 3, seed)), shade(red, 0.9f));
    }
}

}  // namespace

std::vector<PaintedTexture> paintEffectTextures()
{
    using P = Particle;
    std::vector<PaintedTexture> out;
    // Base seeds are 100 apart and a sheet has at most 16 cells, so no two sheets start a cell
    // from the same seed.
    out.push_back(sheet("explosionParticles.pvr", 128, 4, 16, 512,
                        {P::glow, P::smoke, P::flame, P::ring, P::debris, P::spark, P::star, P::cloud, P::flash, P::smoke, P::flame,
                         P::glow, P::debris, P::ring, P::pixels, P::streak}, 100));
    out.push_back(sheet("singleParticles.pvr", 128, 4, 16, 512,
                        {P::glow, P::star, P::ring, P::spark, P::smoke, P::flash, P::drop, P::bubble, P::debris, P::bolt, P::flame,
                         P::pixels, P::streak, P::cloud, P::glow, P::star}, 200));
    out.push_back(sheet("auraParticles.pvr", 128, 4, 16, 512,
                        {P::glow, P::ring, P::star, P::cloud, P::ring, P::glow, P::bubble, P::spark, P::smoke, P::streak, P::star,
                         P::glow, P::ring, P::cloud, P::flash, P::bolt}, 300));
    out.push_back(sheet("shootingParticles.pvr", 64, 4, 16, 256,
                        {P::streak, P::flash, P::spark, P::glow, P::smoke, P::debris, P::ring, P::bolt, P::streak, P::star, P::flame,
                         P::pixels, P::glow, P::drop, P::bubble, P::cloud}, 400));
    out.push_back(sheet("environmentParticles.pvr", 64, 4, 16, 256,
                        {P::drop, P::cloud, P::debris, P::glow, P::bubble, P::smoke, P::spark, P::star, P::drop, P::cloud, P::debris,
                         P::glow, P::bubble, P::smoke, P::spark, P::star}, 500));
    out.push_back(sheet("sunParticles.pvr", 256, 2, 4, 512, {P::glow, P::ring, P::star, P::flash}, 600));
    out.push_back(sheet("muzzleFlash.pvr", 128, 2, 4, 256, {P::flash, P::star, P::flash, P::glow}, 700));
    out.push_back(sheet("muzzleFlashCV.pvr", 128, 2, 4, 256, {P::flash, P::flash, P::star, P::flash}, 800));
    out.push_back(sheet("lightningParticles.pvr", 32, 2, 4, 64, {P::bolt, P::bolt, P::glow, P::spark}, 900));

    struct BloodSheet {
        const char* file;
        int32_t cell;
        int32_t side;
    };
    // Both sheets use the same nine seeds and the second has half the cell size, so they show the
    // same splats. Three cells take 510 of 512 pixels, or 255 of 256. The pixelated sheet must
    // stay last, because the step after the loop picks it with out.back().
    for (const BloodSheet& b : {BloodSheet{"bloodParticles.pvr", 170, 512}, BloodSheet{"bloodParticlesPixelated.pvr", 85, 256}}) {
        const int32_t cell = b.cell;
        PaintedTexture t{b.file, Image(b.side, b.side), {}};
        for (int32_t n = 0; n < 9; ++n)
            blood(t.image, (n % 3) * cell + 0.0f, (n / 3) * cell + 0.0f, static_cast<float>(cell), 1000 + n);
        out.push_back(std::move(t));
    }
    // The pixelated sheet is blocky: every 5 x 5 block takes its top-left pixel.
    Image& pixelated = out.back().image;
    // Working in place is sound because a block's top-left pixel is visited first and copied onto
    // itself; (13, 7) later reads (10, 5) unchanged.
    for (int32_t y = 0; y < pixelated.height(); ++y)
        for (int32_t x = 0; x < pixelated.width(); ++x)
            pixelated.set(x, y, pixelated.get(x - x % 5, y - y % 5));

    Image flame(64, 64);
    paintParticle(flame, P::flame, 0, 0, 64, 1100);
    out.push_back({"Flame.pvr", std::move(flame), {}});

    // Black-and-white plasma wrapped around a sphere: tiles in x.
    Image plasma(256, 128);
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            const float n = fractalNoise(x / 256.0f, y / 128.0f, 4, 4, 1200);
            // Turns the noise into thin bright veins where n is near 0.5: n = 0.5 gives 1, while n
            // = 0.25 gives only 0.5 to the fourth power, about 0.06.
            const float v = std::pow(1.0f - std::fabs(n - 0.5f) * 2.0f, 4.0f);
            plasma.set(x, y, Colour{v, v, v, 1});
        }
    out.push_back({"plasmaSphereBW.pvr", std::move(plasma), {}});

    Image halo(256, 256);
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            const float d = std::hypot(x + 0.5f - 128, y + 0.5f - 128) / 128.0f;
            // A soft core plus a faint band around d = 0.6. Both falloffs are cut at 0 before use;
            // in the corners d reaches 1.41, and squaring the negative 1 - d would make them glow
            // again.
            const float a = std::max(0.0f, 1.0f - d) * std::max(0.0f, 1.0f - d) * 0.8f + std::max(0.0f, 1.0f - std::fabs(d - 0.6f) * 12) * 0.3f;
            halo.set(x, y, Colour{1.0f, 0.97f, 0.85f, std::min(a, 1.0f)});
        }
    out.push_back({"sunHalo.pvr", std::move(halo), {}});

    Image wreath(128, 128);
    // The circles are under 8 pixels apart with a radius of 10, so they merge into a closed ring.
    // The red dots and the triangle come later to lie on top.
    for (int32_t k = 0; k < 36; ++k) {
        const float a = k * 2 * kPi / 36;
        wreath.circle(64 + std::cos(a) * 44, 64 + std::sin(a) * 44, 10, shade(rgb(0x2E7A3A), 0.8f + 0.4f * latticeValue(k, 1, 1300)));
    }
    for (int32_t k = 0; k < 8; ++k) {
        const float a = k * 2 * kPi / 8 + 0.3f;
        wreath.circle(64 + std::cos(a) * 44, 64 + std::sin(a) * 44, 5, rgb(0xD02020));
    }
    wreath.triangle(64, 100, 50, 124, 78, 124, rgb(0xD02020));
    out.push_back({"barracks_wreath.pvr", std::move(wreath), {}});

    Image radial(128, 128);
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 128; ++x) {
            // Capping d at 1 keeps the corners clear, since the square would otherwise rise again
            // beyond the circle.
            const float d = std::min(1.0f, std::hypot(x + 0.5f - 64, y + 0.5f - 64) / 64.0f);
            radial.set(x, y, Colour{1, 1, 1, (1.0f - d) * (1.0f - d)});
        }
    out.push_back({"gradient_radial.png", std::move(radial), {}});

    // Opaque at the bottom, clear at the top: the spawn rings' glow.
    Image alt(64, 64);
    // Dividing by 63 rather than 64 makes the last row exactly opaque.
    for (int32_t y = 0; y < 64; ++y)
        alt.fillRect(0, y, 64, 1, Colour{1, 1, 1, y / 63.0f});
    out.push_back({"gradient_alt.png", std::move(alt), {}});
    return out;
}
