/*
 * Draws the blood of a hit and of a death through the shared effect objects. Both emitters take a
 * point on the body, move it ten units toward the camera so that the body doesn't hide it, and
 * scatter the stains around it. An effect object that doesn't exist is skipped, and without a
 * camera the point stays where it is.
 */
#include "game/characters/CharacterBlood.h"

#include <cmath>

#include "game/characters/TerrainCharacter.h"
#include "game/effects/BloodEffects.h"
#include "game/effects/PixelExplosionEffect.h"
#include "game/effects/SharedEffects.h"
#include "game/effects/SingleParticleEffects.h"
#include "velmar/engine/drawables/Particle.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer.h"

namespace {

// The unit vector from p toward the camera of the node's layer; zero without one
// (a headless world has no camera to bleed toward).
Vec3 towardCamera(const DisplayObject& node, const Vec3& p)
{
    const Layer* layer = node.getLayer();
    const Camera* camera = layer ? layer->getCamera() : nullptr;
    if (!camera)
        return Vec3{};
    const Vec3 d{camera->position.x - p.x, camera->position.y - p.y, camera->position.z - p.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A camera exactly on the point gives no direction, and dividing by its zero length would
    // produce NaN coordinates. The zero vector leaves the point unmoved instead.
    if (length <= 0.0f)
        return Vec3{};
    return Vec3{d.x / length, d.y / length, d.z / length};
}

// Ten units from p toward the viewer.
Vec3 nearerTheCamera(const DisplayObject& node, const Vec3& p)
{
    return add(p, scaled(towardCamera(node, p), 10.0f));
}

// A draw of 3 turns the stain by 270 degrees, so repeated stains look less alike.
float quarterTurns()
{
    return static_cast<float>(randomInt(0, 3) * 90);
}

} // namespace

namespace characterblood {

void emitHitBlood(const TerrainCharacter& c, const EffectRgb& colour)
{
    BloodEffects* blood = sharedBloodEffects();
    if (!blood)
        return;
    Vec3 q = nearerTheCamera(c, c.getPosition());
    // The model's size, not a character's own body height.
    const DisplayObject& model = c;
    const float w = model.width;
    const float e = model.depth;
    q.x += randomFloat(-0.3f * w, 0.3f * w) * c.scaleX;
    // The offset starts from half the model's height above its registration point. With height 40,
    // registration 0, width 20 and scale 1 it falls between 14 and 26, since the jitter follows
    // the width and not the height.
    q.y += (model.height / 2.0f - c.registrationY + randomFloat(-0.3f * w, 0.3f * w)) * c.scaleY;
    q.z += randomFloat(-0.3f * e, 0.3f * e) * c.scaleZ;
    const float dropScale = randomFloat(1.2f, 1.5f);
    const float rotation = quarterTurns();
    blood->emitBlood(0, q.x, q.y, q.z, 30.0f, static_cast<float>(colour.r), static_cast<float>(colour.g),
                     static_cast<float>(colour.b), dropScale, rotation);
}

void emitDeathBlood(const TerrainCharacter& c, const EffectRgb& colour, const EffectRgb& pixelColour)
{
    const Vec3 q = nearerTheCamera(c, c.getCenterPosition());
    if (BloodEffects* blood = sharedBloodEffects()) {
        for (int i = 0; i < 8; ++i) {
            Vec3 at = q;
            // The first three stains stay exactly on the centre and form a dense core. The other
            // five scatter around it, reaching further up (20) than down (10).
            if (i >= 3) {
                at.x += randomFloat(-20.0f, 20.0f) * c.scaleX;
                at.y += randomFloat(-10.0f, 20.0f) * c.scaleY;
                at.z += randomFloat(-20.0f, 20.0f) * c.scaleZ;
            }
            const float size = randomFloat(30.0f, 50.0f) * c.scaleY;
            const float dropScale = randomFloat(1.2f, 1.6f);
            const float rotation = quarterTurns();
            blood->emitBlood(0, at.x, at.y, at.z, size, static_cast<float>(colour.r), static_cast<float>(colour.g),
                             static_cast<float>(colour.b), dropScale, rotation);
        }
    }
    // The burst and the puff start from the unscattered point, so they stay centred whatever the
    // stains drew.
    if (PixelExplosionEffect* pixels = sharedPixelExplosion())
        pixels->burstAt(30, pixelColour.r, pixelColour.g, pixelColour.b, q.x, q.y, q.z,
                        c.scaleY * randomFloat(0.6f, 0.8f), 15.0f, 3.0f);
    if (SingleParticleEffects* particles = sharedSingleParticles())
        if (Particle* puff = particles->emitParticle(4, 153, 153, 153, 25.0f, q.x, q.y, q.z, 0.0f, 0.0f, 0.0f))
            puff->alpha = 0.75f;
}

} // namespace characterblood
