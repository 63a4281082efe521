#pragma once

#include "velmar/engine/math/Random.h"
#include "velmar/engine/math/Vec3.h"
#include "velmar/engine/scene/DisplayObject.h"

// What the effect factories share: colour triples as the tables give them,
// small vector helpers, and how a new one-off effect enters the world.

struct EffectRgb {
    int r, g, b;
};

inline Vec3 add(const Vec3& a, const Vec3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

inline Vec3 scaled(const Vec3& v, float f)
{
    return {v.x * f, v.y * f, v.z * f};
}

// Draws x, then y, then z from the free generator, each in [-j, j].
inline Vec3 jittered(const Vec3& v, float j)
{
    return {v.x + randomFloat(-j, j), v.y + randomFloat(-j, j), v.z + randomFloat(-j, j)};
}

// Places a new effect, adds it to the world node and starts it; it removes
// itself when it is done.
template <class E>
E* startEffectIn(DisplayObject* world, E* effect, float x, float y, float z)
{
    effect->setPosition(x, y, z);
    world->addChild(effect);
    effect->start(0.0f);
    return effect;
}
