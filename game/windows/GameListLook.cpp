/*
 * Builds a plain single-colour rectangle as a new untextured sprite and hands it to the caller.
 */
#include "game/windows/GameListLook.h"

#include "velmar/engine/scene/Sprite.h"

Sprite* createSolidSprite(int32_t rgb, float alpha, float width, float height)
{
    auto* sprite = new Sprite();
    sprite->setUntextured(true);
    sprite->width = width;
    sprite->height = height;
    sprite->setColor(rgb, alpha);
    return sprite;
}
