/*
 * Covers the screen with flat particles whose alpha carries the effect. showEffect lays them out
 * by kind, as a grid, as a band along the edges or as one oversized tile, and stores on each how
 * it is to change. updateParticle then works from those values on later frames: flashes and
 * white-outs wait out a delay and fade, the vignette steps towards a target, and the dark tile
 * follows the rate showEffect gave it. Velocity slot 2 is the rate of alpha throughout. The
 * darkActive flag makes darkening a switch, so repeated calls in the same direction do nothing.
 */
#include "game/effects/ControlsEffects.h"

#include <algorithm>
#include <cmath>

#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/math/Random.h"

namespace {

constexpr float kTilesPerUnit = 0.03125f;  // tiles of about 32 units
constexpr float kDefaultFadeRate = -0.1f;
constexpr float kVignetteStep = 0.05f;     // alpha per thirtieth of a second
constexpr float kFlashBand = 100.0f;
constexpr float kVignetteBand = 90.0f;

// Whole tiles across a length; a length shorter than one tile is one tile,
// and no length has none.
int32_t tileCount(float length)
{
    // Written as a negated comparison so that a NaN length also counts as no length.
    if (!(length > 0.0f))
        return 0;
    // 810 units give 25.3 and so 25 tiles; 20 units give 0.6, raised to 1.
    return std::max(1, static_cast<int32_t>(length * kTilesPerUnit));
}

float tileSize(float length)
{
    // Stretches the tiles to fill the length exactly: 810 units in 25 tiles makes each 32.4 wide.
    const int32_t n = tileCount(length);
    return n > 0 ? length / static_cast<float>(n) : 0.0f;
}

// 1 at the edge falling to 0 at the band's depth; 0 outside the band.
float bandFactor(float fromNear, float fromFar, float depth)
{
    // At depth 100 a distance of 25 gives 0.75. A negative distance, which forEachEdgeTile
    // produces for the last column and row, would exceed 1 and is capped. Where both bands
    // overlap, the near edge decides.
    if (fromNear < depth)
        return std::min(1.0f, 1.0f - fromNear / depth);
    if (fromFar < depth)
        return std::min(1.0f, 1.0f - fromFar / depth);
    return 0.0f;
}

// Goes by type, not by record: markers are allocated as Tile too, but the effect code must pass
// over them.
ControlsEffects::Tile* asTile(Particle* p)
{
    return p != nullptr && p->type == ControlsEffects::kTileType ? static_cast<ControlsEffects::Tile*>(p) : nullptr;
}

}  // namespace

ControlsEffects::ControlsEffects()
{
    className = "ControlsEffects";
    setTexture("ui_game_icons.pvr", 64.0f, 64.0f);
    setFrameLayout(16, 4, 4);
    motionMode = 2;
}

ControlsEffects::~ControlsEffects()
{
    // Freed here, while the records are still known to be tiles.
    removeAllParticles();
}

// Every record is a Tile whatever its type. The unchecked casts in addParticle and
// deleteParticleRecord rest on this, so the three must change together.
Particle* ControlsEffects::newParticleRecord()
{
    return new Tile();
}

void ControlsEffects::deleteParticleRecord(Particle* particle)
{
    delete static_cast<Tile*>(particle);
}

// Each axis falls back to the screen on its own, so a width can be set while the height still
// follows the screen.
float ControlsEffects::overlayWidth() const
{
    return width > 0.0f ? width : screenMetrics.screenWidth;
}

float ControlsEffects::overlayHeight() const
{
    return height > 0.0f ? height : screenMetrics.screenHeight;
}

float ControlsEffects::getTileWidth() const
{
    return tileSize(overlayWidth());
}

float ControlsEffects::getTileHeight() const
{
    return tileSize(overlayHeight());
}

// Gives a tile grid size and an immediate default fade. Callers overwrite what differs, so their
// settings must come after this call.
Particle* ControlsEffects::addParticle(int16_t type)
{
    Particle* p = ParticleSystem::addParticle(type);
    if (type == kTileType) {
        auto* tile = static_cast<Tile*>(p);
        tile->frame = 4;
        tile->width = getTileWidth();
        tile->height = getTileHeight();
        tile->delay = 0.0f;
        tile->fadeRate = kDefaultFadeRate;
    } else if (type == kMarkerType) {
        p->frame = 5;
        p->width = 20.0f;
        p->height = 20.0f;
    }
    return p;
}

ControlsEffects::Tile* ControlsEffects::addTile(int32_t kind, float x, float y, float tileW, float tileH)
{
    auto* tile = static_cast<Tile*>(addParticle(kTileType));
    tile->kind = kind;
    tile->x = x;
    tile->y = y;
    tile->width = tileW;
    tile->height = tileH;
    return tile;
}

ControlsEffects::Tile* ControlsEffects::addFullScreenTile(int32_t kind)
{
    const float w = overlayWidth();
    const float h = overlayHeight();
    // Centred, with 10 units to spare: an 800 by 480 overlay gets an 810 by 490 tile at 400, 240,
    // reaching 5 units past each edge.
    return addTile(kind, w * 0.5f, h * 0.5f, w + 10.0f, h + 10.0f);
}

// Both loops include their end value, so a width of 800 gives 26 columns from 0 to 800, one more
// than the tile count.
template <class F>
void ControlsEffects::forEachGridTile(F&& add)
{
    const float w = overlayWidth();
    const float h = overlayHeight();
    const int32_t columns = tileCount(w);
    const int32_t rows = tileCount(h);
    // Whole-number steps: a screen without size has no tiles, and no step is 0.
    for (int32_t column = 0; column <= columns && columns > 0; ++column)
        for (int32_t row = 0; row <= rows && rows > 0; ++row)
            add(static_cast<float>(column) * (w / static_cast<float>(columns)),
                static_cast<float>(row) * (h / static_cast<float>(rows)));
}

template <class F>
void ControlsEffects::forEachEdgeTile(float depth, F&& add)
{
    const float w = overlayWidth();
    const float h = overlayHeight();
    const float tileW = getTileWidth();
    const float tileH = getTileHeight();
    forEachGridTile([&](float x, float y) {
        // With width 800, tile width 32 and depth 100, the columns at 0, 768 and 800 get 1 and
        // those at 32 and 736 get 0.68.
        const float column = bandFactor(x, w - tileW - x, depth);
        const float row = bandFactor(y, h - tileH - y, depth);
        // A corner takes the stronger of its two factors, not their sum, so it stays within 1.
        const float factor = std::max(column, row);
        if (factor > 0.0f)
            add(x, y, factor);
    });
}

void ControlsEffects::removeTilesOfKind(int32_t kind)
{
    for (Particle* p = getFirstParticle(); p != nullptr;) {
        // Fetched before the removal, after which p must not be read.
        Particle* next = p->next;
        if (Tile* tile = asTile(p); tile != nullptr && tile->kind == kind)
            removeParticle(tile);
        p = next;
    }
}

void ControlsEffects::showEffect(int32_t kind, float intensity)
{
    // Capped only from above; a negative intensity passes through because kDarken uses it as a
    // fade rate.
    const float a = std::min(intensity, 1.0f);
    const float tileW = getTileWidth();
    const float tileH = getTileHeight();
    switch (kind) {
    case kDamageFlash:
    case kHealFlash:
        // A new flash of either kind replaces a damage flash still showing, so red tiles do not
        // pile up under repeated hits.
        removeTilesOfKind(kDamageFlash);
        forEachEdgeTile(kFlashBand, [&](float x, float y, float factor) {
            Tile* tile = addTile(kind, x, y, tileW, tileH);
            if (kind == kDamageFlash) {
                tile->red = static_cast<uint8_t>(randomInt(221, 255));
                tile->green = 0;
                tile->blue = 0;
            } else {
                tile->red = static_cast<uint8_t>(randomInt(96, 112));
                tile->green = 255;
                tile->blue = static_cast<uint8_t>(randomInt(236, 243));
                factor *= 0.5f;
            }
            // The floor of 0.4 keeps weak flashes visible: intensity 0.5 draws from 0.25 to 0.5
            // but never yields less than 0.4, and the edge factor then scales that.
            tile->alpha = factor * std::max(randomFloat(a * 0.5f, a), 0.4f);
            // Each tile starts to fade at its own moment, so the band breaks up unevenly.
            tile->delay = randomFloat(0.0f, 0.2f);
            tile->fadeRate = -0.08f;
        });
        break;
    case kVignette: {
        bool shown = false;
        for (Particle* p = getFirstParticle(); p != nullptr; p = p->next)
            if (Tile* tile = asTile(p); tile != nullptr && tile->kind == kVignette) {
                // An existing vignette is only retargeted. A tile with factor 0.8 and base alpha
                // 0.6 heads for 0.48 at intensity 1 and for 0.24 at 0.5. No new tiles are laid
                // over it.
                tile->targetAlpha = a * tile->baseFactor * tile->baseAlpha;
                shown = true;
            }
        if (shown)
            break;
        forEachEdgeTile(kVignetteBand, [&](float x, float y, float factor) {
            Tile* tile = addTile(kVignette, x, y, tileW, tileH);
            tile->red = static_cast<uint8_t>(randomInt(221, 255));
            tile->green = 0;
            tile->blue = 0;
            const float w = factor * std::max(randomFloat(a * 0.75f, a), 0.4f);
            tile->alpha = w;
            tile->baseFactor = factor;
            tile->baseAlpha = w;
            tile->targetAlpha = factor * a * w;
        });
        break;
    }
    case kWhiteOut: {
        forEachGridTile([&](float x, float y) {
            Tile* tile = addTile(kWhiteOut, x, y, tileW, tileH);
            const auto grey = static_cast<uint8_t>(randomInt(221, 238));
            tile->red = tile->green = tile->blue = grey;
            tile->delay = randomFloat(0.0f, 0.5f);
            tile->fadeRate = -0.15f;
        });
        // Lies over the grid and has no delay of its own, while the grid tiles wait up to half a
        // second before they fade.
        Tile* white = addFullScreenTile(kWhiteOut);
        white->delay = 0.0f;
        white->fadeRate = -0.15f;
        break;
    }
    case kDarken:
        // For this kind the intensity is a rate, not a depth: above 0 it is how fast the dark
        // comes in, below 0 how fast it goes.
        if (a <= 0.0f && darkActive) {
            darkActive = false;
            // An intensity of exactly 0 would leave the dark tile standing for good.
            const float rate = a < 0.0f ? a : kDefaultFadeRate;
            for (Particle* p = getFirstParticle(); p != nullptr; p = p->next)
                if (Tile* tile = asTile(p); tile != nullptr && tile->kind == kDarken)
                    tile->velocity[2] = rate;
        } else if (a > 0.0f && !darkActive) {
            darkActive = true;
            Tile* dark = addFullScreenTile(kDarken);
            dark->red = dark->green = dark->blue = 26;
            // Alpha 0 does not kill the tile, since updateParticle also asks for a negative rate
            // and this one is positive.
            dark->alpha = 0.0f;
            dark->velocity[2] = a;
        }
        break;
    case kFullScreenFade: {
        // The intensity plays no part here; delay and fade are fixed.
        Tile* tile = addFullScreenTile(kFullScreenFade);
        tile->delay = 0.1f;
        tile->fadeRate = -0.05f;
        break;
    }
    default:
        break;
    }
}

void ControlsEffects::update(Event* event)
{
    // Skipping the base update holds the tiles as they are. showEffect can still add tiles
    // meanwhile.
    if (!paused)
        ParticleSystem::update(event);
}

void ControlsEffects::updateParticle(Particle* particle, int32_t index)
{
    ParticleSystem::updateParticle(particle, index);
    Tile* tile = asTile(particle);
    if (tile == nullptr)
        return;
    if (tile->kind == kVignette) {
        const float step = kVignetteStep * frameScale;
        // The step is clamped at the target, so alpha settles instead of swinging about it: at
        // frameScale 1 a gap of 0.12 closes in steps of 0.05, 0.05 and 0.02.
        if (tile->alpha < tile->targetAlpha)
            tile->alpha = std::min(tile->alpha + step, tile->targetAlpha);
        else
            tile->alpha = std::max(tile->alpha - step, tile->targetAlpha);
    } else if (tile->kind != kDarken && tile->age > tile->delay) {
        tile->velocity[2] = tile->fadeRate;
    }
    // The rate is tested as well as alpha, so a dark tile just starting from 0 survives.
    if (tile->dead == 0 && tile->alpha <= 0.0f && tile->velocity[2] < 0.0f)
        tile->dead = 1;
}
