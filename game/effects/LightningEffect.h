#pragma once

#include <cstdint>
#include <vector>

#include "game/effects/Effect.h"
#include "velmar/engine/math/Vec3.h"

class DisplayObject;
struct ShotGeometry;

// An electric bolt between two points or two objects: a jagged line made by
// recursive midpoint displacement, drawn as crossed quads with glowing
// joints. It can flicker a few times, follow moving ends and strike again at
// random for a while; with nothing left to show it finishes itself.
class LightningEffect : public Effect {
public:
    static constexpr int16_t kGlowParticle = 4;
    static constexpr int16_t kSegmentParticle = 3;
    // Deeper bolts are cut here: 1024 segments already hold more quads than
    // a particle system draws.
    static constexpr int32_t kMaxRecursionDepth = 10;

    explicit LightningEffect(float sizeFactor);
    LightningEffect(float fromX, float fromY, float fromZ, float toX, float toY, float toZ, float sizeFactor);

    Particle* addParticle(int16_t type) override;
    void updateParticle(Particle* particle, int32_t index) override;
    void update(Event* event = nullptr) override;
    // The start hook builds the first bolt; a bolt plays no sound.
    void playSound() override;
    void fadeOut() override;

    virtual void setup();
    virtual void setFromTarget(DisplayObject* object);
    virtual void setToTarget(DisplayObject* object);
    virtual DisplayObject* getFromTarget() const;
    virtual DisplayObject* getToTarget() const;
    // The current bolt shows n - 1 more times, each 0.15 to 0.35 s after the last.
    virtual void addFlashes(int32_t n);
    virtual void setRandomStrikes(int32_t depth, float size, float rate);
    virtual void buildBolt();
    virtual void buildSegment(int32_t depth, const Vec3& from, const Vec3& to, float displacement);

    // Offsets in the target's space when a target is linked, else points in the effect's space.
    Vec3 fromPoint;
    Vec3 toPoint;
    bool hasFromTarget = false;
    bool hasToTarget = false;
    bool finishWhenTargetLost = true;
    bool keepAlive = false;
    // Midpoints move in y both ways (0), upward only (1) or downward only (2).
    int32_t verticalBias = 0;
    float boltWidth = 10.0f;
    // The bolt has 2^recursionDepth segments.
    int32_t recursionDepth = 5;
    float displacement = 6.0f;
    bool randomStrikes = false;
    float strikeRadius = 0.0f;
    // Seconds of random strikes; 0 strikes until faded out.
    float strikeDuration = 0.0f;
    float strikeRate = 1.0f;
    float shrinkRate = -0.05f;
    // Pending re-flashes of the current bolt, the next at the back.
    std::vector<float> flashDelays;
    float flashTimer = 0.0f;

private:
    void strike();
    // Two segment quads at `from` that cross along from -> to.
    void addSegmentPair(const Vec3& from, const ShotGeometry& line, float height, const EffectColor& color);
    Particle* addGlow(const Vec3& at, float size, const EffectColor& color);
};
