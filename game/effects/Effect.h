#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/drawables/ParticleSystem.h"
#include "velmar/engine/math/Vec3.h"

class EventDispatcher;

// An effect colour: red, green and blue from 0 to 255.
struct EffectColor {
    float red = 255.0f;
    float green = 255.0f;
    float blue = 255.0f;
};

// The base of every game effect: a particle system with three colours, an
// optional start sound, following of a display object (or one attachment
// point of a model), a start / stop / fade / finish life cycle after which it
// removes itself, and membership of the 2D or 3D pause group by its layer.
// Effects run on the frame clock and draw only from the free generator.
class Effect : public ParticleSystem {
public:
    // Effect events: on the effect itself, and on effectsDispatcher().
    static constexpr int32_t kFinishedEvent = 80;
    static constexpr int32_t kEffectsPausedEvent = 81;
    static constexpr int32_t kEffectsResumedEvent = 82;

    Effect(float sizeFactor, float auxValue);
    ~Effect() override;

    void handleEvent(Event* event) override;
    void update(Event* event = nullptr) override;

    // The start hook: the sound, and in subclasses the first burst.
    virtual void playSound();
    virtual void finish();
    virtual void stop();
    virtual float getSizeFactor() const;
    virtual void setColor1Hex(int32_t rgb, float minimumBrightness);
    virtual void setColor1Floats(float r, float g, float b, float minimumBrightness);
    virtual void setColor1(int32_t r, int32_t g, int32_t b, float minimumBrightness);
    virtual void setColor2Hex(int32_t rgb, float minimumBrightness);
    virtual void setColor2Floats(float r, float g, float b, float minimumBrightness);
    virtual void setColor2(int32_t r, int32_t g, int32_t b, float minimumBrightness);
    virtual void setColor3Hex(int32_t rgb, float minimumBrightness);
    virtual void setColor3Floats(float r, float g, float b, float minimumBrightness);
    virtual void setColor3(int32_t r, int32_t g, int32_t b, float minimumBrightness);
    virtual void attachTo(DisplayObject* object, const std::string& partName, bool mirrorVisibility, float offsetX,
                          float offsetY, float offsetZ);
    virtual void attachTo(DisplayObject* object, const std::string& partName, bool mirrorVisibility,
                          const Vec3& offset);
    virtual void detach();
    virtual void start(float delay);
    virtual void stopEmitting();
    virtual void fadeOut();
    virtual bool isActive() const;
    virtual bool isFinished() const;
    virtual void restart();
    virtual void followAttached(Event* event = nullptr);
    virtual void updateAttachedPosition();
    virtual void addPauseListeners();
    virtual void removePauseListeners();
    virtual void onPauseEvent(Event* event);

    DisplayObject* getFollowedObject() const { return followedObject; }

    float sizeFactor;
    float auxValue;
    std::string soundName;
    EffectColor color1, color2, color3;
    std::string followedPartName;
    Vec3 followOffset{0.0f, 0.0f, 0.0f};
    bool mirrorFollowedVisibility = false;
    bool playSoundOnStart = true;
    bool emitting = false;
    bool fadingOut = false;
    bool finished = false;
    bool startDelayPending = false;
    bool removeWhenFinished = true;
    bool finishWhenEmpty = false;
    bool endOnDetach = true;

private:
    // The followed object's "deleted" notice carries its id.
    void onFollowedDeleted(int32_t id);
    bool groupRunning() const;

    DisplayObject* followedObject = nullptr;
};

// Whether the effects of each pause group run; both true at start.
extern bool effects2DRunning;
extern bool effects3DRunning;

// The effects module's own dispatcher (not the application's global one):
// pauseEffects posts event 81 on it, resumeEffects event 82.
EventDispatcher& effectsDispatcher();

// The game pauses and resumes both groups together; a paused effect neither
// updates nor emits, and its particles stay frozen where they are.
void pauseEffects(bool pause2D, bool pause3D);
void resumeEffects(bool resume2D, bool resume3D);

// A per-thirtieth factor for one frame at the current rate: base ^ k, with
// k = 30 / frame rate, so that "x 0.9 per thirtieth" decays alike at any rate.
inline float perFrame(float base)
{
    return std::pow(base, frameScale);
}

// A particle's free values 1 to 3, as floats; other numbers read 0 and write nothing.
inline float freeValue(const Particle* particle, int32_t n)
{
    return n >= 1 && n <= 3 ? std::bit_cast<float>(particle->user[n - 1]) : 0.0f;
}
inline void setFreeValue(Particle* particle, int32_t n, float value)
{
    if (n >= 1 && n <= 3)
        particle->user[n - 1] = std::bit_cast<uint32_t>(value);
}

// The shared particle textures.
inline constexpr const char* explosionParticlesTexture = "explosionParticles.pvr";
inline constexpr const char* singleParticlesTexture = "singleParticles.pvr";
inline constexpr const char* auraParticlesTexture = "auraParticles.pvr";
inline constexpr const char* shootingParticlesTexture = "shootingParticles.pvr";
inline constexpr const char* environmentParticlesTexture = "environmentParticles.pvr";
inline constexpr const char* sunParticlesTexture = "sunParticles.pvr";
