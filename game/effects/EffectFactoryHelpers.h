#pragma once

#include "velmar/engine/scene/DisplayObject.h"

// What the effect factories share: colour triples as the tables give them,
// and how a new one-off effect enters the world.

struct EffectRgb {
    int r, g, b;
};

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
