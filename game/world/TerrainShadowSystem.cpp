/*
 * Creates shadow records, sets what each one fades towards, and moves its alpha and scale one step
 * per update. The state that outlives a call sits in the particle's user words as float bits:
 * hideShadow, showShadow and the setters write it, and updateParticle reads it back on each
 * update. A record dies only when it is both unwanted and nearly invisible, so releasing it lets
 * the fade finish first.
 */
#include "game/world/TerrainShadowSystem.h"

#include <bit>
#include <cmath>

namespace {

constexpr int32_t kWantedWord = 0;
constexpr int32_t kTargetYWord = 1;
constexpr int32_t kTargetAlphaWord = 2;
constexpr float kFadeStep = 0.1f;

float readWord(const Particle* p, int32_t word)
{
    // The bits are reinterpreted, not converted; a numeric conversion would turn 0.75 into 0.
    return std::bit_cast<float>(p->user[word]);
}

void writeWord(Particle* p, int32_t word, float value)
{
    p->user[word] = std::bit_cast<uint32_t>(value);
}

} // namespace

TerrainShadowSystem::TerrainShadowSystem()
{
    className = "TerrainShadowSystem";
    setTexture("square_shadow");
}

float TerrainShadowSystem::getWanted(const ShadowRecord* record)
{
    return readWord(record, kWantedWord);
}
void TerrainShadowSystem::setWanted(ShadowRecord* record, float value)
{
    writeWord(record, kWantedWord, value);
}
float TerrainShadowSystem::getTargetY(const ShadowRecord* record)
{
    return readWord(record, kTargetYWord);
}
void TerrainShadowSystem::setTargetY(ShadowRecord* record, float value)
{
    writeWord(record, kTargetYWord, value);
}
float TerrainShadowSystem::getTargetAlpha(const ShadowRecord* record)
{
    return readWord(record, kTargetAlphaWord);
}
void TerrainShadowSystem::setTargetAlpha(ShadowRecord* record, float value)
{
    writeWord(record, kTargetAlphaWord, value);
}

Particle* TerrainShadowSystem::createParticle()
{
    Particle* record = ParticleSystem::createParticle();
    record->type = 0;
    setWanted(record, 1.0f);
    setTargetY(record, 0.0f);
    setTargetAlpha(record, 1.0f);
    record->width = record->height = 45.0f;
    record->rotationX = 90.0f;
    // Starting invisible with a target of 1 makes a new shadow fade in over about ten updates.
    record->alpha = 0.0f;
    return record;
}

void TerrainShadowSystem::hideShadow(ShadowRecord* record, bool release)
{
    if (!record)
        return;
    setTargetAlpha(record, 0.0f);
    if (release)
        setWanted(record, 0.0f);
}

float TerrainShadowSystem::showShadow(ShadowRecord* record)
{
    if (!record)
        return 0.0f;
    const float wanted = getWanted(record);
    // A released record is not brought back here: its target alpha stays as it was and the caller
    // gets 0.
    if (wanted != 0.0f)
        setTargetAlpha(record, 1.0f);
    return wanted;
}

void TerrainShadowSystem::updateParticle(Particle* p, int32_t index)
{
    ParticleSystem::updateParticle(p, index);
    const float targetY = getTargetY(p);
    // A shadow fades out before it moves to its new height.
    if (std::fabs(p->y - targetY) > 1.0f) {
        if (p->alpha < 0.01f)
            p->y = targetY;
        else
            setTargetAlpha(p, 0.0f);
    }
    const bool wanted = getWanted(p) != 0.0f;
    const bool settled = std::fabs(p->y - targetY) <= 1.0f;
    // A wanted record of type 1 at its proper height holds 0.75 whatever its target alpha says.
    const float aim = p->type == 1 && wanted && settled ? 0.75f : getTargetAlpha(p);
    if (std::fabs(aim - p->alpha) <= kFadeStep)
        p->alpha = aim;
    else
        p->alpha += aim > p->alpha ? kFadeStep : -kFadeStep;
    // Type 1 shrinks as it darkens, from 1.0 at alpha 0 to 0.7 at 0.75; others grow from 0.4 to
    // 1.0.
    const float scale = p->type == 1 ? (1.0f - p->alpha) * 0.4f + 0.6f : p->alpha * 0.6f + 0.4f;
    p->scaleX = p->scaleY = p->scaleZ = scale;
    if (p->dead == 0 && p->alpha <= 0.05f && !wanted)
        p->dead = 1;
}
