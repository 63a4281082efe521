#pragma once

#include <cstdint>
#include <vector>

#include "game/effects/Effect.h"
#include "velmar/engine/math/Vec3.h"

class Camera;
class DisplayObject;
class Event;
class Sprite;

// The sun of the 3D world: three stacked glowing discs in the sky, placed by
// the time of day, and a screen overlay on the 2D layer with a glow, a streak,
// a halo and a row of lens flares that follow the sun's point on the screen.
// Decoration only: every draw is from the free generator.
class SunEffect : public Effect {
public:
    static constexpr int32_t kFlareCount = 10;

    SunEffect(float sizeFactor, float auxValue);
    ~SunEffect() override;

    // The start hook: the sound, the overlay and the sun's discs.
    void playSound() override;
    Particle* addParticle(int16_t type) override;
    void update(Event* event = nullptr) override;
    void updateParticle(Particle* particle, int32_t index) override;

    virtual void setHidden(bool hide);
    virtual bool isHidden() const;
    // In the effect's own space, or in world coordinates when global is set.
    virtual Vec3 getSunPosition(bool global);
    virtual bool isOnScreen() const;
    virtual void setFlareMode(int32_t mode);
    virtual void clearFlares();
    virtual void onOverlayDeleted(int32_t id);

    DisplayObject* getOverlay() const { return overlay; }
    Sprite* getGlow() const { return glow; }
    Sprite* getHalo() const { return halo; }
    const std::vector<Sprite*>& getFlares() const { return flares; }
    const std::vector<float>& getFlareOffsets() const { return flareOffsets; }

    float hour = 10.0f;
    float distance = 0.0f;
    float sunAlpha = 1.0f;
    float flareSize = 1.0f;
    float haloSize = 1.0f;
    bool showGlow = true;
    bool showStreak = true;
    bool showHalo = true;
    bool showFlares = true;
    bool colouredFlares = true;
    int32_t flareMode = 0;

private:
    Camera* viewCamera() const;
    Sprite* makeSprite(int32_t frame, float size, const EffectColor& color, float alpha) const;
    void showFlareRow();
    void fadeOutFlares();
    void onFlaresFadedOut(Event* event);
    void placeOverlay(Camera& camera, const Vec3& sunWorld);
    void stopFlareTweens();

    bool hidden = false;
    bool onScreen = false;
    Vec3 sunPosition{0.0f, 0.0f, 0.0f};
    DisplayObject* overlay = nullptr;
    Sprite* glow = nullptr;
    Sprite* innerGlow = nullptr;
    Sprite* halo = nullptr;
    std::vector<Sprite*> flares;
    std::vector<float> flareOffsets;
};
