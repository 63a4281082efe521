#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "game/effects/Effect.h"

class DisplayObject;

// One named aura of an AuraEffect.
struct AuraEntry {
    int32_t kind = 0;       // particle recipe, 0 to 39
    int32_t serial = 0;     // tag of the particles emitted for it
    float duration = -1.0f; // seconds left; 0 or less is permanent
    float size = 1.0f;      // size factor while emitting
    float opacity = -1.0f;  // above 0 caps the alpha of some kinds
    EffectColor color;      // colour 1 while emitting
    EffectColor color2;     // the effect's colours 2 and 3 when the aura was added
    EffectColor color3;
    float interval = 0.1f;  // seconds between emissions
    float lastEmit = 0.0f;  // clock of the last emission; kEmittedOnce after a one-shot
    int32_t refCount = 1;   // permanent adds still outstanding
    float extra = 0.0f;     // speed or life factor of some kinds; 0 or less counts as 1
};

// Status auras around a character or an object: any number of named auras at
// once, each emitting its kind of particle (or energy ring) at its interval
// for its duration. Positions are relative to the owner's feet inside the
// aura box (the node's width, height and depth). One effect serves its owner
// for life: it makes no sound, and as constructed it never leaves the scene.
class AuraEffect : public Effect {
public:
    static constexpr int32_t kKindCount = 40;
    static constexpr float kEmittedOnce = 1.0e9f;
    static constexpr int32_t kSerialLimit = 32000;
    static constexpr int16_t kUntagged = -1;

    // The interval used when addAura is given a negative one.
    static float defaultInterval(int32_t kind);
    // Emitted once, at the first update after being added.
    static bool isOneShot(int32_t kind);

    explicit AuraEffect(float sizeFactor);

    // One particle of the kind, or null for the energy rings (36 to 38, made
    // only while an aura emits) and for kinds outside 0 to 39.
    Particle* addParticle(int16_t kind) override;
    void updateParticle(Particle* particle, int32_t index) override;
    void update(Event* event = nullptr) override;
    void playSound() override;
    void followAttached(Event* event = nullptr) override;

    virtual bool hasAura(const std::string& name) const;
    // Callers may change the entry (its opacity, say); null when missing.
    virtual AuraEntry* findAura(const std::string& name);
    // A negative interval takes the kind's default. A name that exists merges
    // (stackAuras) or is replaced (replaceAuras). Null for an unknown kind.
    virtual AuraEntry* addAura(const std::string& name, int32_t kind, int32_t red, int32_t green, int32_t blue,
                               float size, float duration, float interval, float extra);
    // With stacking, a permanent aura added n times needs n removals.
    virtual bool removeAura(const std::string& name);
    virtual void removeAllAuras();
    virtual int32_t getAuraCount() const;

    std::map<std::string, AuraEntry> auras;  // walked in name order
    float clock = 0.0f;                      // seconds of active updates
    int32_t serialCounter = 0;
    AuraEntry* currentAura = nullptr;  // the entry being emitted
    float extraValue = 0.0f;           // the emitting entry's extra, else 0
    bool counterRotate = true;
    bool stackAuras = true;
    bool replaceAuras = true;
    bool groundDiscs = true;

private:
    void emitFor(AuraEntry& entry);
    void addEnergyRing(int32_t kind);
    // Particle update rules of each kind, before the common ones.
    void updateKind(Particle* p);
};

// The aura sheet (128-pixel frames, 4 x 4), unlit, camera-facing new
// particles, rates per thirtieth of a second.
void useAuraSheet(Effect& effect);

// Keeps an effect's orientation in the world while its parent turns: rotation
// order 8 and the parent's rotations negated.
void counterRotateToParent(DisplayObject& effect);
