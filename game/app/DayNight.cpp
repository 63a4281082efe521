// The world layer's time of day: the clock and the ambient light count turns;
// the fog, the sky, the water, the sun and the moon follow the clock each frame.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/app/Environment.h"
#include "game/blocks/Projectile.h"
#include "game/effects/SunEffect.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/drawables/SkyBox.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

constexpr float kHoursPerDay = 24.0f;
constexpr int32_t kNightTutorial = 14;
constexpr char kUnderwaterLoop[] = "underwater_loop.wav";
constexpr float kRadiansPerDegree = 3.14159265358979f / 180.0f;
constexpr float kSunDistance = 60000.0f;
constexpr int32_t kWaterFrames = 32;
constexpr float kWaterMargin = 2000.0f;

struct SkyLook {
    float color[3];
    float overcast;
};

constexpr SkyLook kSkies[4] = {
    {{89.0f, 133.0f, 184.0f}, 0.0f},
    {{94.0f, 125.0f, 172.0f}, 0.0f},
    {{172.0f, 168.0f, 210.0f}, 1.0f},
    {{143.0f, 152.0f, 157.0f}, 1.0f},
};

// Truncates rather than rounds, so 0.5 becomes 127 and packs to 0x7F7F7F. Levels outside 0 to 1
// are clamped.
int32_t grey(float level)
{
    const int32_t v = std::clamp(static_cast<int32_t>(level * 255.0f), 0, 255);
    return v << 16 | v << 8 | v;
}

// The first channel ends up in the highest byte: {18, 66, 115} at scale 1 gives 0x124273. The
// clamp keeps a scaled channel from spilling into its neighbour.
int32_t packColor(const float rgb[3], float scale)
{
    int32_t packed = 0;
    for (int i = 0; i < 3; ++i)
        packed = packed << 8 | std::clamp(static_cast<int32_t>(rgb[i] * scale), 0, 255);
    return packed;
}

// Light level V of an hour: 0.2 at night to 1 by day.
float lightLevel(float hour)
{
    // The step runs from -4 to 0, so brightness runs from 0 to 1. At hour 8 the step is -2,
    // brightness 0.5 and the result 0.6.
    const float brightness = Environment::lightStepForHour(hour) / 4.0f + 1.0f;
    return 0.8f * brightness + 0.2f;
}

} // namespace

int32_t Environment::targetHourForWave(int32_t wave)
{
    // The multiple-of-4 rule starts at wave 20, so 8 and 12 stay day, while 16 is night only
    // because it is listed.
    const bool night = wave == 5 || wave == 11 || wave == 16 || wave == 19 || (wave > 19 && wave % 4 == 0);
    return night ? 2 : 16;
}

float Environment::lightStepForHour(float hour)
{
    // The ramps meet the flat parts without a jump: -4 at 6, 0 at 10, still 0 at 18, and close to
    // -4 just before 22.
    const int32_t whole = static_cast<int32_t>(std::floor(hour));
    if (whole >= 6 && whole <= 9)
        return hour - 10.0f;
    if (whole >= 10 && whole <= 17)
        return 0.0f;
    if (whole >= 18 && whole <= 21)
        return 18.0f - hour;
    return -4.0f;
}

void Environment::setSky(int32_t sky)
{
    // The clamp keeps the index into kSkies valid for any number passed in.
    sky = std::clamp(sky, 1, 4);
    skyNumber = sky;
    const SkyLook& look = kSkies[sky - 1];
    std::copy(look.color, look.color + 3, skyColor);
    overcast = look.overcast;
}

void Environment::runDayClock(float seconds)
{
    // A negative clock starts at the target hour, or at 16 when the target is negative too.
    if (currentHour < 0.0f)
        currentHour = static_cast<float>(targetHour);
    if (currentHour < 0.0f)
        currentHour = 16.0f;
    const int32_t before = static_cast<int32_t>(currentHour);
    if (gameState.gamePhase == GamePhaseBattle) {
        if (gameState.gameMode == GameModeSurvival)
            targetHour = targetHourForWave(currentLevel);
        // Whole hours are compared, so the clock stops as soon as it enters the target hour. It
        // only moves forward, two hours a second: from 16 to 2 it passes midnight and takes about
        // five seconds.
        if (targetHour >= 0 && static_cast<int32_t>(currentHour) != targetHour)
            currentHour += 2.0f * seconds;
    }
    if (currentHour >= kHoursPerDay)
        currentHour = 0.0f;
    const int32_t after = static_cast<int32_t>(currentHour);
    // Compared after the wrap, so passing midnight counts as a change of hour as well.
    if (after != before && (after < 6 || after >= 19))
        showTutorialOnce(kNightTutorial, false);
    const float brightness = lightStepForHour(currentHour) / 4.0f + 1.0f;
    // A clear day gives 0.9, a fully overcast day 0.7, and deep night 0.4 under any sky.
    dayBrightness = brightness * (0.6f + 0.4f * (1.0f - overcast)) / 2.0f + 0.4f;
}

void Environment::advanceDayClock(float seconds)
{
    if (!terrain)
        return;
    // Without a built scene the clock stands still, but the ambient colour below is still set from
    // the last dayBrightness.
    if (dayNightRuns)
        runDayClock(seconds);
    constexpr float kFlashBrightness = 0.9f;
    int32_t colour[3] = {255, 255, 255};
    if (!isScreenFlashing()) {
        terrain->setAmbientColor(colour[0], colour[1], colour[2], dayBrightness);
        return;
    }
    const Vec3 flash = getScreenFlashColor();
    const float wanted[3] = {flash.x, flash.y, flash.z};
    // White is the floor, so a flash channel changes the colour only where it exceeds 255. The
    // colour is read before the fade, so this turn shows the flash as it stood.
    for (int i = 0; i < 3; ++i)
        colour[i] = std::max(colour[i], static_cast<int32_t>(wanted[i]));
    fadeScreenFlash(seconds);
    terrain->setAmbientColor(colour[0], colour[1], colour[2], kFlashBrightness);
}

void Environment::updateDayNight()
{
    if (!terrain || beingDestroyed)
        return;
    const float step = frameScale;
    const float dt = frameSeconds;
    // While the clock is unset this uses the target hour, or 0 if that is negative, and leaves the
    // clock for runDayClock to set.
    const float hour = currentHour < 0.0f ? std::max(static_cast<float>(targetHour), 0.0f) : currentHour;
    float light = lightLevel(hour);
    const Vec3 eye = camera ? camera->position : Vec3{0.0f, 0.0f, 0.0f};

    const float worldHeight = static_cast<float>(terrain->getSizeY()) * Terrain::kBlockSize;
    const bool hasWater = water && terrain->waterLevel >= 1;
    // Tests against the water height placed in the previous frame, since the sprite is moved
    // further down.
    underwater = hasWater && eye.y < water->y;
    // The factor grows with height above the terrain's base: 1.0 at the base, 1.15 halfway up.
    // Light may therefore pass 1, which the clamps in grey and packColor absorb.
    if (underwater && worldHeight > 0.0f)
        light *= std::max(0.8f, 1.0f + 0.3f * (eye.y - terrain->y) / worldHeight);

    fogFar = terrain->viewDistance - 0.75f * Terrain::kBlockSize * static_cast<float>(terrain->chunkSize);
    if (!underwater) {
        fogNear = fogFar * (0.2f - 0.05f * overcast);
        fogColor = packColor(skyColor, light);
        // A non-empty ambientLoop means the loop is playing, so the sound starts and fades once
        // per crossing of the surface, not every frame.
        if (!ambientLoop.empty()) {
            fadeOutSound(ambientLoop, 0.1f);
            ambientLoop.clear();
        }
    } else {
        const float blue[3] = {static_cast<float>(kUnderwaterFog[0]), static_cast<float>(kUnderwaterFog[1]),
                               static_cast<float>(kUnderwaterFog[2])};
        fogColor = packColor(blue, light);
        fogFar -= 1200.0f;
        // A negative start puts the beginning of the fog behind the eye, so even the nearest
        // things are tinted.
        fogNear = -500.0f;
        if (ambientLoop.empty()) {
            playSoundLooping(kUnderwaterLoop, true);
            ambientLoop = kUnderwaterLoop;
        }
    }
    if (graphics)
        graphics->setFogLinear(static_cast<uint32_t>(fogColor), fogNear, fogFar);

    if (skyBox) {
        skyBox->setColor(grey(light));
        skyTurn += 0.025f * step;
        skyBox->setRotationVector({0.0f, skyTurn, 0.0f});
        // The sky should ignore fog exactly when the eye is above water. Equal flags mean it is
        // out of step, so the setter runs only on a change.
        if (skyBox->isIgnoringFog() == underwater)
            skyBox->setIgnoreFog(!underwater, false);
    }

    if (water) {
        if (!hasWater) {
            water->setVisible(0);
        } else {
            water->setVisible(1);
            water->setColor(grey(light));
            waterClock += step;
            const int32_t frame = static_cast<int32_t>(waterClock);
            // The texture is set only when the whole frame number moves on. Names run from 1 to
            // 32, so frame 31 uses 32 and frame 32 starts again at 1.
            if (frame != lastWaterFrame) {
                lastWaterFrame = frame;
                const float scale = water->scaleX > 0.0f ? water->scaleX : 1.0f;
                water->setTexture("block_water" + std::to_string(frame % kWaterFrames + 1) + ".pvr",
                                  (static_cast<float>(terrain->getSizeX()) * Terrain::kBlockSize + kWaterMargin) / scale,
                                  (static_cast<float>(terrain->getSizeZ()) * Terrain::kBlockSize + kWaterMargin) / scale);
            }
            // The surface lies 10 units below the top of the water level and bobs 2 units either
            // way.
            water->setPosition(water->x,
                               terrain->y + Terrain::kBlockSize * static_cast<float>(terrain->waterLevel) - 10.0f +
                                   2.0f * std::sin(waterClock / 30.0f),
                               water->z);
        }
    }

    // The sun circles the camera once a day, highest at 14 o'clock.
    const float angle = (hour - 2.0f) / kHoursPerDay * 360.0f * kRadiansPerDegree;
    // At hour 8 the angle is 90 degrees, which puts the sun level with the eye at z -60000. At 20
    // it is level on the opposite side, and at 2 straight below.
    const Vec3 toSun{0.0f, -kSunDistance * std::cos(angle), -kSunDistance * std::sin(angle)};
    const Vec3 sunAt{eye.x + toSun.x, eye.y + toSun.y, eye.z + toSun.z};
    if (sun)
        sun->setPosition(sunAt.x, sunAt.y, sunAt.z);
    if (sunDisc) {
        sunDisc->setPosition(sunAt.x, sunAt.y, sunAt.z);
        sunDisc->alpha = underwater ? 0.0f : 1.0f - overcast;
    }
    if (moonDisc) {
        moonDisc->setPosition(eye.x - toSun.x, eye.y - toSun.y, eye.z - toSun.z);
        const bool night = hour > 21.0f || hour < 6.0f;
        // The moon fades in or out over about a second and never gets brighter than the overcast
        // allows.
        moonAlpha = std::clamp(moonAlpha + (night ? dt : -dt), 0.0f, std::max(0.0f, 1.0f - overcast));
        moonDisc->alpha = moonAlpha;
    }

    if (sun) {
        bool occluded = underwater;
        if (!occluded) {
            // The ray covers a tenth of the way to the sun, 6000 units, so blocks beyond that do
            // not hide it.
            const Vec3 far{eye.x + toSun.x * 0.1f, eye.y + toSun.y * 0.1f, eye.z + toSun.z * 0.1f};
            occluded = terrain->raycastBlocksSimple(0, false, false, false, false, eye, far) != nullptr;
        }
        // Relies on the disc's alpha set above. A blocked or unseen sun loses its glare at once,
        // while from 22 to 6 it fades with time and the clamp below stops it at 0.
        if (occluded) {
            glare = 0.0f;
        } else if (!sunDisc || sunDisc->getVisibleCount() <= 0 || sunDisc->alpha <= 0.0f) {
            glare = 0.0f;
        } else if (hour >= 6.0f && hour < 22.0f) {
            glare = 1.0f - overcast;
        } else {
            glare -= dt;
        }
        glare = std::clamp(glare, 0.0f, std::max(0.0f, 1.0f - overcast));
        if (sun->isHidden() != occluded)
            sun->setHidden(occluded);
        sun->sunAlpha = glare;
        sun->hour = hour;
    }
}
