/*
 * Turns the hour into a point on a vertical circle and keeps both the discs in the world and the
 * sprites on the screen at that point. playSound builds the overlay and the discs; after that each
 * active update with a camera works out sunPosition, tests it against the view and hands it to
 * placeOverlay. A change of onScreen starts the flare row or fades it out. The lists flares and
 * flareOffsets run in parallel and must change together. The sprites hang under the overlay, so
 * the pointers to them are dropped when it is deleted.
 */
#include "game/effects/SunEffect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/scene/Sprite.h"

namespace {

constexpr const char* kHaloTexture = "sunHalo.pvr";
constexpr float kGlowSize = 420.0f;
constexpr float kFlarePixels = 250.0f;

// The clamp comes before the cast because converting a float outside 0 to 255 to uint8_t is
// undefined. Fractions are cut off, so 254.9 becomes 254.
uint8_t channel(float value)
{
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

// The node is invalidated only when the value differs, so placeOverlay can call this on each
// update at little cost.
void setNodeAlpha(DisplayObject* node, float value)
{
    if (node->alpha == value)
        return;
    node->alpha = value;
    appendCumulativeInvalidated(node);
}

void centre(DisplayObject* node)
{
    node->setRegistrationAlignment(DisplayObject::kAlignCentre, DisplayObject::kAlignCentre, -1);
}

}  // namespace

SunEffect::SunEffect(float sizeFactorValue, float auxValueValue) : Effect(sizeFactorValue, auxValueValue)
{
    className = "SunEffect";
    setTexture(sunParticlesTexture, 256.0f, 256.0f);
    setFrameLayout(4, 2, 2);
    setDrawOnTop(true);
    setUnlit(true);
    setIgnoreFog(true, false);
    setBillboardMode(2);
    setCulling(1, false);
    motionMode = 2;
    setColor1(255, 255, 221, 0.9f);
    setColor2(255, 255, 255, 0.9f);
}

SunEffect::~SunEffect()
{
    if (overlay != nullptr) {
        DisplayObject* node = overlay;
        // The listener goes first, so that releasing the node below cannot call onOverlayDeleted
        // on a half destroyed effect.
        node->removePropertyListenersOf("deleted", this);
        // Fading flares must not call back into an effect that has gone.
        stopFlareTweens();
        overlay = nullptr;
        // An overlay that was never put on a layer has no parent to release it, so it is released
        // directly.
        if (node->getParent() != nullptr)
            node->getParent()->removeChildAndRelease(node);
        else
            releaseLater(node);
    }
}

// Gives a still, centred sprite showing one cell of the sun sheet, with the same 4, 2, 2 layout as
// the discs. The caller must add it to a parent.
Sprite* SunEffect::makeSprite(int32_t frame, float size, const EffectColor& color, float spriteAlpha) const
{
    auto* sprite = new Sprite();
    sprite->setTexture(sunParticlesTexture, 256.0f, 256.0f);
    sprite->setFrameSize(size, size, 4, 2, 2);
    sprite->setFrame(static_cast<float>(frame));
    sprite->stopAnimation();
    sprite->setColorRGB(channel(color.red), channel(color.green), channel(color.blue), spriteAlpha);
    centre(sprite);
    return sprite;
}

void SunEffect::playSound()
{
    Effect::playSound();
    overlay = new DisplayObject();
    overlay->name = "sunOverlay";
    overlay->addPropertyListener("deleted", FunctorWrapper(this, &SunEffect::onOverlayDeleted));
    // The screen layer may be absent (no interface yet); the overlay then stays unseen.
    if (layer2D != nullptr)
        layer2D->addChildAt(overlay, 0);
    // The streak is a child of the glow, so the glow is made when either flag is set.
    if (showGlow || showStreak) {
        glow = makeSprite(2, kGlowSize, color1, 0.0f);
        overlay->addChild(glow);
        innerGlow = makeSprite(2, kGlowSize * 0.6f, color2, 1.0f);
        // Half of kGlowSize, 210, is the middle of the glow's 420 square.
        innerGlow->setPosition(kGlowSize * 0.5f, kGlowSize * 0.5f, 0.0f);
        glow->addChild(innerGlow);
    }
    if (showStreak && glow != nullptr) {
        auto* streak = makeSprite(0, 1.0f, color1, 0.3f);
        // Size 1 above was a placeholder; the real shape is a bar 1000 times as long as it is
        // high. It is centred again because its size has changed since makeSprite.
        streak->setFrameSize(20000.0f * sizeFactor, 20.0f * sizeFactor, 4, 2, 2);
        centre(streak);
        streak->setPosition(kGlowSize * 0.5f, kGlowSize * 0.5f, 0.0f);
        glow->addChildAt(streak, 0);
    }
    if (showHalo) {
        halo = new Sprite(kHaloTexture, 0.0f, 0.0f);
        // The halo starts clear; placeOverlay gives it its alpha from the sun's place on the
        // screen.
        halo->setColorRGB(255, 255, 255, 0.0f);
        halo->setBillboardMode(2);
        centre(halo);
        halo->setUnlit(true);
        overlay->addChildAt(halo, 0);
    }
    // Three stacked discs, each smaller and whiter than the one before.
    addParticlesOfType(1, 0);
    // The passes give scale 0.75 then 0.5, rate 0.8 then 0.6, and colour halfway then fully to
    // color2. With blue at 221 in color1 and 255 in color2, the discs get 238 and 255.
    for (int32_t e = 0; e < 2; ++e) {
        Particle* disc = addParticle(0);
        const float scale = 0.75f - 0.25f * static_cast<float>(e);
        const float rate = 0.8f - 0.2f * static_cast<float>(e);
        disc->scaleX *= scale;
        disc->scaleY *= scale;
        disc->scaleZ *= scale;
        for (int32_t i = 9; i < 12; ++i)
            disc->velocity[i] *= rate;
        const float toward = 0.5f + 0.5f * static_cast<float>(e);
        disc->red = channel(color1.red + (color2.red - color1.red) * toward);
        disc->green = channel(color1.green + (color2.green - color1.green) * toward);
        disc->blue = channel(color1.blue + (color2.blue - color1.blue) * toward);
    }
}

Particle* SunEffect::addParticle(int16_t type)
{
    Particle* p = Effect::addParticle(type);
    p->red = channel(color1.red);
    p->green = channel(color1.green);
    p->blue = channel(color1.blue);
    if (type == 1) {
        p->frame = 1;
        p->width = p->height = sizeFactor * 800.0f * randomFloat(0.8f, 1.2f);
        p->velocity[8] = randomFloat(-5.0f, 5.0f);
        p->alpha = randomFloat(0.3f, 0.75f);
    } else if (type == 0) {
        p->frame = 0;
        p->width = p->height = sizeFactor * 2000.0f;
        // The sign follows the parity of the particle count, so discs added one after another get
        // opposite signs.
        p->velocity[8] = getParticleCount() % 2 == 0 ? 1.0f : -1.0f;
    }
    return p;
}

void SunEffect::updateParticle(Particle* particle, int32_t index)
{
    // The base step comes first, so whatever it does to a disc's position is overwritten by the
    // sun's point below.
    Effect::updateParticle(particle, index);
    if (particle->type == 0) {
        particle->x = sunPosition.x;
        particle->y = sunPosition.y;
        particle->z = sunPosition.z;
    }
    // Zero alpha alone does not end a particle; its velocity[2] must be negative too, so one that
    // starts clear is kept.
    if (particle->dead == 0 && particle->velocity[2] < 0.0f && particle->alpha <= 0.0f)
        particle->dead = 1;
}

// Null when the effect has no layer or is not in a 3D layer. update then skips the sun's placement
// but still runs the base update.
Camera* SunEffect::viewCamera() const
{
    Layer* own = getLayer();
    return own != nullptr && (flags & kIn3DLayer) != 0 ? own->getCamera() : nullptr;
}

void SunEffect::update(Event* event)
{
    if (!isActive())
        return;
    if (Camera* camera = viewCamera()) {
        // Hour 6 gives 0 degrees, on the horizon at +z; hour 12 gives 90, straight up; hour 18
        // gives 180, on the horizon at -z. The default hour 10 gives 60 degrees, a height of about
        // 0.87 times distance.
        const float angle = (hour / 24.0f * 360.0f - 90.0f) * std::numbers::pi_v<float> / 180.0f;
        sunPosition = Vec3{0.0f, std::sin(angle) * distance, std::cos(angle) * distance};
        const Vec3 sunWorld = localToGlobal(sunPosition);
        if (!camera->isInFrustumXY(sunWorld.x, sunWorld.y, sunWorld.z)) {
            // Flares are touched only when onScreen changes; otherwise each update would restart
            // their tweens.
            if (onScreen) {
                onScreen = false;
                fadeOutFlares();
            }
        } else if (!onScreen) {
            onScreen = true;
            if (showFlares && overlay != nullptr)
                showFlareRow();
        }
        if (overlay != nullptr)
            placeOverlay(*camera, sunWorld);
    }
    // The base update runs last, so particle work done in it reads the sunPosition set above.
    Effect::update(event);
}

void SunEffect::showFlareRow()
{
    AnimationManager& tweens = AnimationManager::getDefault();
    const int32_t frame = flareMode == 1 ? 3 : 1;
    for (int32_t i = 0; i < kFlareCount; ++i) {
        Sprite* flare = nullptr;
        if (i < static_cast<int32_t>(flares.size())) {
            flare = flares[static_cast<size_t>(i)];
            // A flare still in the list may be fading out with releaseTargetOnFinish set. That
            // tween must stop before the flare is reused, or it would release a sprite the list
            // still holds.
            tweens.stopAnimationsOf(flare, true);
        } else {
            EffectColor tint = color1;
            if (colouredFlares && randomChance(0.75f)) {
                const auto strong = [] { return static_cast<float>(randomInt(221, 255)); };
                switch (randomInt(0, 2)) {
                case 0:
                    tint = EffectColor{strong(), 170.0f, 170.0f};
                    break;
                case 1: {
                    const float red = strong();
                    tint = EffectColor{red, 170.0f, strong()};
                    break;
                }
                default:
                    tint = EffectColor{170.0f, 170.0f, strong()};
                    break;
                }
            }
            flare = makeSprite(frame, kFlarePixels * flareSize, tint, 0.0f);
            float scale = 0.0f;
            // Flares 3, 5 and 8 are the large ones, with base scales 0.79, 0.65 and 0.44, give or
            // take 0.2. Flare 5 is then enlarged by 1.2, to about 0.78.
            if (i == 3 || i == 5 || i == 8) {
                scale = 1.0f - 0.07f * static_cast<float>(i) + randomFloat(-0.2f, 0.2f);
                if (i == 5)
                    scale *= 1.2f;
            } else {
                scale = randomFloat(0.05f, 0.2f);
            }
            flare->setScale(scale, scale, 1.0f);
            overlay->addChild(flare);
            flares.push_back(flare);
            flareOffsets.push_back(randomFloat(-0.2f, 0.2f));
        }
        tweenAlpha(flare, 0, &flare->alpha, true, 0.2f, randomFloat(0.2f, 0.6f) * auxValue, 0.0f);
    }
}

// The flares stay in the list while they fade, so placeOverlay keeps moving them and showFlareRow
// can take them back. All fades last 0.3 seconds, so one listener on the last tween is enough to
// clear the list.
void SunEffect::fadeOutFlares()
{
    Animation* last = nullptr;
    for (Sprite* flare : flares) {
        last = tweenAlpha(flare, 0, &flare->alpha, true, 0.3f, 0.0f, 0.0f);
        if (last != nullptr)
            last->releaseTargetOnFinish = true;
    }
    if (last != nullptr)
        last->addEventListener(Animation::kFinished, FunctorWrapper(this, &SunEffect::onFlaresFadedOut));
}

void SunEffect::onFlaresFadedOut(Event*)
{
    clearFlares();
}

void SunEffect::placeOverlay(Camera& camera, const Vec3& sunWorld)
{
    if (onScreen || !flares.empty()) {
        const Vec2 sun = camera.worldToScreen(sunWorld.x, sunWorld.y, sunWorld.z);
        const float w = screenMetrics.screenWidth;
        const float h = screenMetrics.screenHeight;
        const float r = std::hypot(sun.x - w * 0.5f, sun.y - h * 0.5f);
        // The row starts opposite the sun and runs towards it. On a screen 1000 wide with the sun
        // at 700, gx is 480, so the row starts at 220, and flare 9 with offset 0 lands at 652.
        const float gx = (2.0f * sun.x - w) * 1.2f;
        const float gy = (2.0f * sun.y - h) * 1.2f;
        const auto n = static_cast<float>(flares.size());
        for (size_t i = 0; i < flares.size(); ++i) {
            const float o = (static_cast<float>(i) + flareOffsets[i]) / n;
            flares[i]->setPosition(sun.x - gx + gx * o, sun.y - gy + gy * o, 0.0f);
        }
        if (glow != nullptr) {
            // At 75 pixels from the centre t is 0.5, giving half scale and alpha 0.75; from 150
            // pixels on the glow is gone.
            const float t = std::max(0.0f, 1.0f - r / 150.0f);
            glow->setPosition(sun.x, sun.y, 0.0f);
            glow->setScale(t, t, 1.0f);
            setNodeAlpha(glow, std::min(t * 1.5f, 1.0f));
            // The streak would turn with its parent, so the glow spins only without one.
            if (!showStreak)
                glow->setRotationZ(glow->rotationZ + 0.75f * frameScale);
        }
        if (halo != nullptr) {
            const float shortSide = std::min(w, h) * 0.25f;
            const float q = shortSide > 0.0f ? r / shortSide : 0.0f;
            const float scale = std::max(q, 0.2f) * haloSize * sizeFactor * 1.5f;
            halo->setPosition(sun.x, sun.y, 0.0f);
            halo->setScale(scale, scale, 1.0f);
            // Alpha peaks at 0.25 where q is 1, and both branches meet there. At q 1.5 it is
            // 0.0625, and from q 2 on it is 0.
            const float beyond = std::max(2.0f - q, 0.0f);
            setNodeAlpha(halo, q <= 1.0f ? std::max(0.07f, q * 0.25f) : std::max(0.0f, beyond * beyond * 0.25f));
        }
    }
    setNodeAlpha(this, sunAlpha);
    float overlayAlpha = sunAlpha;
    // Off the screen the overlay stays visible only while flares are fading and the sun is in
    // front of the camera. A negative dot product means it is behind, where its screen point would
    // mislead.
    if (!onScreen) {
        const Vec3 forward = camera.getForward();
        const Vec3 toSun{sunWorld.x - camera.position.x, sunWorld.y - camera.position.y,
                         sunWorld.z - camera.position.z};
        const bool behind = toSun.x * forward.x + toSun.y * forward.y + toSun.z * forward.z < 0.0f;
        if (flares.empty() || behind)
            overlayAlpha = 0.0f;
    }
    setNodeAlpha(overlay, overlayAlpha);
    // The overlay is not a child of this effect, so visibility has to be copied across.
    if (overlay->getVisibleCount() != getVisibleCount())
        overlay->setVisible(getVisibleCount());
}

// Stores the new alpha only; placeOverlay applies it to the discs and the overlay on a later
// update. A change overwrites any sunAlpha set from outside.
void SunEffect::setHidden(bool hide)
{
    if (hide == hidden)
        return;
    hidden = hide;
    sunAlpha = hide ? 0.0f : 1.0f;
}

bool SunEffect::isHidden() const
{
    return hidden;
}

Vec3 SunEffect::getSunPosition(bool global)
{
    // With distance 0 the answer is the origin, even if sunPosition still holds a point from an
    // earlier distance.
    const Vec3 local = distance == 0.0f ? Vec3{0.0f, 0.0f, 0.0f} : sunPosition;
    return global ? localToGlobal(local) : local;
}

bool SunEffect::isOnScreen() const
{
    return onScreen;
}

// The old flares fade for 0.1 seconds and are released by their tweens, while the lists forget
// them at once. Flares with the new frame are made by showFlareRow when the sun next enters the
// view.
void SunEffect::setFlareMode(int32_t mode)
{
    if (mode == flareMode)
        return;
    flareMode = mode;
    for (Sprite* flare : flares)
        if (Animation* fade = tweenAlpha(flare, 0, &flare->alpha, true, 0.1f, 0.0f, 0.0f))
            fade->releaseTargetOnFinish = true;
    clearFlares();
}

// Forgets the pointers and releases nothing, so callers must have arranged for the sprites to go.
void SunEffect::clearFlares()
{
    flares.clear();
    flareOffsets.clear();
}

void SunEffect::stopFlareTweens()
{
    for (Sprite* flare : flares)
        AnimationManager::getDefault().stopAnimationsOf(flare, true);
}

void SunEffect::onOverlayDeleted(int32_t)
{
    if (overlay == nullptr)
        return;
    overlay->removePropertyListenersOf("deleted", this);
    overlay = nullptr;
    // The sprites went with it.
    glow = innerGlow = halo = nullptr;
    clearFlares();
}
