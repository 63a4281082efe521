#pragma once

#include <cstdint>

#include "velmar/engine/drawables/ParticleSystem.h"

class Event;

// The HUD's full-screen overlay: flat screen-space tiles that flash the
// screen edges red or green, hold a red vignette, white the screen out or
// darken it. The HUD gives it its own width and height (the screen size is
// used while they are unset). Only shows: every draw is from the free
// generator.
class ControlsEffects : public ParticleSystem {
public:
    static constexpr int16_t kTileType = 6;
    static constexpr int16_t kMarkerType = 7;

    enum Kind : int32_t {
        kDamageFlash = 0,
        kHealFlash = 1,
        kVignette = 2,
        kWhiteOut = 3,
        kDarken = 4,
        kFullScreenFade = 5,
    };

    // One tile: the kind it shows, when it starts to fade and how fast, and
    // for the lasting vignette the factor and alpha it was made with and the
    // alpha it is heading for.
    struct Tile : Particle {
        int32_t kind = -1;
        float delay = 0.0f;
        float fadeRate = 0.0f;
        float baseFactor = 0.0f;
        float baseAlpha = 0.0f;
        float targetAlpha = 0.0f;
    };

    ControlsEffects();
    ~ControlsEffects() override;

    // Kinds outside 0-5 do nothing; the intensity is capped at 1.
    virtual void showEffect(int32_t kind, float intensity);

    Particle* addParticle(int16_t type) override;
    void update(Event* event = nullptr) override;
    void updateParticle(Particle* particle, int32_t index) override;

    // Whole tiles of about 32 units across the overlay; 0 when it has no size.
    float getTileWidth() const;
    float getTileHeight() const;
    bool isDarkActive() const { return darkActive; }

    bool paused = false;  // set and cleared by the HUD's pause of its screen effects

protected:
    Particle* newParticleRecord() override;
    void deleteParticleRecord(Particle* particle) override;

private:
    float overlayWidth() const;
    float overlayHeight() const;
    Tile* addTile(int32_t kind, float x, float y, float tileW, float tileH);
    Tile* addFullScreenTile(int32_t kind);
    // Calls add(x, y, factor) for each tile of the band of the given depth
    // along the screen edges; tiles whose factor is 0 are skipped.
    template <class F>
    void forEachEdgeTile(float depth, F&& add);
    template <class F>
    void forEachGridTile(F&& add);
    void removeTilesOfKind(int32_t kind);

    bool darkActive = false;
};
