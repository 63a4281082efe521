// Every one-off effect, as its constructor leaves it, started in a 3-D layer
// at 30 and at 60 frames per second: it shows something, finishes once,
// leaves its parent and is deleted within a bounded time, at about the same
// time at both rates, and never draws from the synchronised generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "game/effects/AuraEffect.h"
#include "game/effects/DirtExplosionEffect.h"
#include "game/effects/Effect.h"
#include "game/effects/EnergyExplosionEffect.h"
#include "game/effects/EnergySphereExplosionEffect.h"
#include "game/effects/ExplosionEffect.h"
#include "game/effects/LightAuraEffect.h"
#include "game/effects/LightBeamExplosionEffect.h"
#include "game/effects/LightningEffect.h"
#include "game/effects/MassiveExplosionEffect.h"
#include "game/effects/PixelExplosionEffect.h"
#include "game/effects/ShockwaveExplosionEffect.h"
#include "game/effects/SnowExplosionEffect.h"
#include "game/effects/SparkExplosionEffect.h"
#include "game/effects/VoidExplosionEffect.h"
#include "tests/game/effects/EffectFrameClock.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/ReferenceBase.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Layer3D.h"

namespace {

// How a case's effect comes to its end.
enum class Ending {
    byItself,
    // Follows a carrier that is deleted after a second; the effect's own
    // detach then fades it out and lets it leave the scene.
    carrierDeleted,
};

struct EndingCase {
    const char* name;
    std::function<Effect*()> make;
    // It must have gone by then: about twice what it takes, so that an
    // effect that lingers unseen is caught too.
    float boundSeconds;
    bool showsParticles;  // at some frame of its life it holds particles
    Ending ending = Ending::byItself;
    // Lasts about as long at 60 frames per second as at 30; false for an
    // effect whose particles shrink by a step per update, by design.
    bool sameAtBothRates = true;
};

std::string caseName(const ::testing::TestParamInfo<EndingCase>& info)
{
    return info.param.name;
}

// Counts the finished events (80) an effect posts on itself.
class FinishCounter : public Object {
public:
    void onFinished(Event*) { ++count; }
    int count = 0;
};

struct Outcome {
    bool gone = false;         // removed from its parent and deleted
    float seconds = 0.0f;      // when it had gone
    int finishedEvents = 0;
    int mostParticles = 0;
    int32_t syncedDraws = -1;  // srands after the run
    bool syncedSequenceKept = false;
};

constexpr int kSeed = 4242;

int nextSyncedDraw()
{
    return syncedRandomInt(0, 1 << 30);
}

Outcome runToTheEnd(const EndingCase& c, int32_t fps)
{
    Outcome out;
    seedSyncedRandom(kSeed);
    const int expectedDraw = nextSyncedDraw();
    seedSyncedRandom(kSeed);

    EffectFrameClock clock(fps);
    auto* world = new Layer3D();
    DisplayObject* carrier = nullptr;
    Effect* effect = c.make();
    FinishCounter counter;
    effect->addEventListener(80, FunctorWrapper(&counter, &FinishCounter::onFinished));
    ReferenceBase alive;
    alive.setTarget(effect);
    if (c.ending == Ending::carrierDeleted) {
        carrier = new DisplayObject();
        carrier->setPosition(100.0f, 0.0f, -300.0f);
        world->addChild(carrier);
        effect->attachTo(carrier, "", false, 0.0f, 0.0f, 0.0f);
    }
    effect->setPosition(0.0f, 0.0f, -300.0f);
    world->addChild(effect);
    effect->start(0.0f);

    const int32_t limit = clock.framesFor(c.boundSeconds);
    const int32_t carrierFrames = clock.framesFor(1.0f);
    for (int32_t frame = 1; frame <= limit; ++frame) {
        if (carrier != nullptr && frame == carrierFrames) {
            world->removeChildAndRelease(carrier);
            carrier = nullptr;
        }
        if (auto* live = static_cast<Effect*>(alive.getTarget()))
            out.mostParticles = std::max(out.mostParticles, static_cast<int>(live->getParticleCount()));
        clock.step();
        if (alive.getTarget() == nullptr) {
            out.gone = !world->hasChildren();
            out.seconds = clock.elapsed();
            break;
        }
    }
    out.finishedEvents = counter.count;
    out.syncedDraws = srands;
    out.syncedSequenceKept = nextSyncedDraw() == expectedDraw;

    // Whatever is left over (a case that failed) goes with the layer.
    world->removeAllChildren();
    if (Effect* live = static_cast<Effect*>(alive.getTarget()))
        live->removeEventListener(80, FunctorWrapper(&counter, &FinishCounter::onFinished));
    delete world;
    flushReleasedObjects();
    return out;
}

class EffectEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EffectEnding, FinishesLeavesItsParentAndKeepsTheSynchronisedDraws)
{
    const EndingCase& c = GetParam();
    float seconds[2] = {0.0f, 0.0f};
    const int32_t rates[2] = {30, 60};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(std::to_string(rates[i]) + " frames per second");
        const Outcome out = runToTheEnd(c, rates[i]);
        EXPECT_TRUE(out.gone) << "still in the scene after " << c.boundSeconds << " s";
        EXPECT_EQ(out.finishedEvents, 1) << "the finished event is posted once";
        EXPECT_EQ(out.syncedDraws, 0) << "an effect drew from the synchronised generator";
        EXPECT_TRUE(out.syncedSequenceKept) << "an effect moved the synchronised generator on";
        if (c.showsParticles) {
            EXPECT_GT(out.mostParticles, 0) << "nothing was ever shown";
        } else {
            EXPECT_EQ(out.mostParticles, 0);
        }
        seconds[i] = out.seconds;
        RecordProperty(std::string("seconds_at_") + std::to_string(rates[i]), std::to_string(out.seconds));
    }
    // Rates per thirtieth of a second scale with the frame rate, so an
    // effect lasts about as long at 60 as at 30; one that counted frames
    // would be gone in half the time.
    if (seconds[0] > 0.0f && seconds[1] > 0.0f && !c.sameAtBothRates) {
        EXPECT_LE(seconds[1], seconds[0] + 0.2f) << "lasts longer at 60 frames per second";
    } else if (seconds[0] > 0.0f && seconds[1] > 0.0f) {
        EXPECT_NEAR(seconds[1], seconds[0], 0.2f * seconds[0] + 0.2f)
            << "lasts " << seconds[0] << " s at 30 and " << seconds[1] << " s at 60 frames per second";
    }
}

const EndingCase kCases[] = {
    {"Explosion", [] { return new ExplosionEffect(0, 1.0f); }, 5.0f, true},
    {"TrailExplosion", [] { return new ExplosionEffect(1, 1.0f); }, 5.0f, true},
    {"DirtExplosion", [] { return new DirtExplosionEffect(1.0f); }, 5.0f, true},
    {"MassiveExplosion", [] { return new MassiveExplosionEffect(1.0f, 0); }, 20.0f, true},
    {"MassiveExplosionVariant1", [] { return new MassiveExplosionEffect(0.8f, 1); }, 20.0f, true},
    // Its pixels shrink by 0.015 per update, so at 60 they go sooner.
    {"PixelExplosion", [] { return new PixelExplosionEffect(1.0f); }, 4.0f, true, Ending::byItself, false},
    {"EnergyExplosion", [] { return new EnergyExplosionEffect(1.0f); }, 4.0f, true},
    {"EnergySphereExplosion", [] { return new EnergySphereExplosionEffect(1.0f); }, 4.0f, true},
    {"ShockwaveExplosion", [] { return new ShockwaveExplosionEffect(1.0f); }, 4.0f, true},
    {"SparkExplosion", [] { return new SparkExplosionEffect(1.0f); }, 4.0f, true},
    {"SnowExplosion", [] { return new SnowExplosionEffect(1.0f); }, 8.0f, true},
    {"VoidExplosion", [] { return new VoidExplosionEffect(1.0f); }, 8.0f, true},
    {"LightBeamExplosion", [] { return new LightBeamExplosionEffect(1.0f); }, 5.0f, true},
    {"LightningBolt",
     [] { return new LightningEffect(-150.0f, 0.0f, 0.0f, 150.0f, 0.0f, 0.0f, 1.0f); }, 3.0f, true},
    // Ends that coincide draw nothing and finish at the next frame.
    {"LightningWithoutLength", [] { return new LightningEffect(1.0f); }, 1.0f, false},
    {"LightAuraOfADeletedCarrier", [] { return new LightAuraEffect(1.0f); }, 5.0f, true,
     Ending::carrierDeleted},
    {"AuraOfADeletedOwner",
     [] {
         auto* aura = new AuraEffect(1.0f);
         aura->addAura("regen", 7, 109, 255, 240, 1.0f, -1.0f, -1.0f, 1.0f);
         return aura;
     },
     5.0f, true, Ending::carrierDeleted},
};

INSTANTIATE_TEST_SUITE_P(OneOffEffects, EffectEnding, ::testing::ValuesIn(kCases), caseName);

} // namespace
