// A face's quad in its block's chunk mesh.
#include "game/blocks/BlockFace.h"

void BlockFace::buildQuad() {}
void BlockFace::removeQuad() {}
void BlockFace::translate(float, float, float) {}
void BlockFace::setColor(uint8_t r, uint8_t g, uint8_t b)
{
    colorR = r;
    colorG = g;
    colorB = b;
}
void BlockFace::setShade(float value)
{
    shaded = value > 0.0f;
}
void BlockFace::updateLight() {}
