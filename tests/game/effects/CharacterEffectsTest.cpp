/*
 * Calls createExplosionEffect and createDeathEffect and checks what they emit, create and tween.
 * An EffectFactoryWorld stands in for the game world: its log records each emitter call as a line
 * of text with a position and a particle, and its terrain holds the effects that were made. Loops
 * over cases replace that world each time, so that logs and effects do not add up. Tests of the
 * scale pop also run frames to follow the tweens to their end. The last fixture runs the same
 * factory with an offline sound engine and reads back where the sounds were placed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/characters/TerrainCharacter.h"
#include "game/effects/CharacterEffects.h"
#include "game/effects/ExplosionEffect.h"
#include "game/effects/LightBeamExplosionEffect.h"
#include "game/effects/LightningEffect.h"
#include "game/effects/ParticleRates.h"
#include "tests/game/effects/EffectFactoryTestSupport.h"
#include "tests/game/effects/EffectTestSupport.h"
#include "tests/velmar/io/sound/SoundTestSupport.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/io/sound/ISoundData.h"
#include "velmar/io/sound/ISoundEngine.h"
#include "velmar/io/sound/Sound.h"

namespace {

using Lines = std::vector<std::string>;

class CharacterEffectsTest : public EffectFactoryTest {
protected:
    // A character standing at (100, 50, 120), 1.5 times the normal size.
    TerrainCharacter* character()
    {
        // The character is made in the terrain of the current world, so a test that replaces fx
        // must call this afterwards.
        auto* c = new TerrainCharacter(fx->terrain);
        c->modelScale = 1.5f;
        c->setPosition(100.0f, 50.0f, 120.0f);
        // Three different scales let a test notice when one axis is given the value of another.
        c->setScale(1.2f, 1.5f, 0.8f);
        return c;
    }
};

TEST_F(CharacterEffectsTest, EachExplosionKindEmitsItsParticlesAndMakesItsEffects)
{
    // One call and its expected outcome: the log in exact order, the class names of the effects
    // left in the terrain, and the number of particles in the pixel system.
    struct Case {
        const char* what;
        int kind;
        int red, green, blue;
        float size;
        Lines lines;
        Lines effects;
        int pixelsMade;
    };
    // A red of -1 asks for the kind's default colours. Speed, spread and count of the pixel puff
    // grow with its size: at 0.05 the speed is 0.45 x 0.05 = 0.0225, the spread 2 x 0.05 = 0.1,
    // and the count 12 x 0.05 = 0.6, which is cut to 0.
    const Case cases[] = {
        {"fire, default colours: faster sparks",
         10, -1, -1, -1, 2.0f,
         {"pixels x30 255,204,51 speed 2 spread 30 size 3",
          "outward 12 x30 255,221,0 2 speed 1.2..1.6 radius 100 alpha 1"},
         {"ExplosionEffect"}, 30},
        {"fire in a given colour: slower sparks",
         10, 10, 200, 30, 2.0f,
         {"pixels x30 10,200,30 speed 2 spread 30 size 3",
          "outward 12 x30 10,200,30 2 speed 0.4..0.6 radius 100 alpha 1"},
         {"ExplosionEffect"}, 30},
        {"pixel puff ignores the colour", 13, 1, 2, 3, 1.0f,
         {"pixels x12 204,255,255 speed 0.45 spread 2 size 3"}, {}, 12},
        {"a tiny pixel puff has no pixels", 13, -1, -1, -1, 0.05f,
         {"pixels x0 204,255,255 speed 0.0225 spread 0.1 size 3"}, {}, 0},
        {"lightning ball", 14, -1, -1, -1, 1.0f, {}, {"LightningEffect"}, 0},
        {"bubble", 15, -1, -1, -1, 1.0f, {"pixel"}, {}, 1},
        {"kind 11 makes nothing", 11, -1, -1, -1, 1.0f, {}, {}, 0},
        {"kind 0 makes nothing", 0, 255, 0, 0, 1.0f, {}, {}, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // The new world is built before the old one is destroyed, since the right side is
        // evaluated first. Pointers into the old world end here.
        fx = std::make_unique<EffectFactoryWorld>();
        createExplosionEffect(test.kind, 0, test.red, test.green, test.blue, "", 150.0f, 60.0f, 90.0f, test.size);
        EXPECT_EQ(fx->log.lines(), test.lines);
        EXPECT_EQ(fx->effectsInTerrain(), test.effects);
        EXPECT_EQ(fx->pixels->getParticleCount(), test.pixelsMade);
        // Lone pixels are left out because the bubble is deliberately moved off the point; its own
        // test checks by how much.
        for (const EmitterCall& call : fx->log.calls)
            if (call.line != "pixel")
                expectAt(call.at, {150.0f, 60.0f, 90.0f}, call.line.c_str());
    }
}

TEST_F(CharacterEffectsTest, APuffOfAnUnusableSizeStaysBounded)
{
    struct Case {
        const char* what;
        float size;
        int pixels;
    };
    // The count comes from a float, and C++ leaves the conversion to an integer undefined for
    // not-a-number and for values out of range. The size therefore has to be bounded first: to no
    // pixels for the first two cases and to 1000 for the last.
    for (const Case& test : {Case{"negative", -2.0f, 0}, Case{"not a number", std::nanf(""), 0},
                             Case{"absurdly large", 1e30f, 1000}}) {
        SCOPED_TRACE(test.what);
        fx = std::make_unique<EffectFactoryWorld>();
        createExplosionEffect(13, 0, -1, -1, -1, "", 150.0f, 60.0f, 90.0f, test.size);
        EXPECT_EQ(fx->pixels->getParticleCount(), test.pixels);
    }
}

TEST_F(CharacterEffectsTest, TheFireExplosionLeavesTheSoundAndTheGroundToTheFactory)
{
    struct Case {
        int variant;
        int expectedKind;
        int red;
    };
    // The variant becomes the explosion's kind, with a negative one raised to 0.
    for (const Case& test : {Case{-3, 0, 200}, Case{0, 0, -1}, Case{1, 1, 200}}) {
        SCOPED_TRACE(test.variant);
        fx = std::make_unique<EffectFactoryWorld>();
        createExplosionEffect(10, test.variant, test.red, 100, 50, "boom.wav", 150.0f, 60.0f, 90.0f, 1.5f);
        auto* e = fx->only<ExplosionEffect>();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->kind, test.expectedKind);
        EXPECT_FLOAT_EQ(e->sizeFactor, 1.5f);
        // The factory was given a sound name but does not pass it on, since the effect would
        // otherwise play the sound a second time.
        EXPECT_TRUE(e->soundName.empty());
        EXPECT_FALSE(e->onGround);
        EXPECT_FALSE(e->showSparks);
        EXPECT_TRUE(e->emitting) << "started";
        expectAt({e->x, e->y, e->z}, {150.0f, 60.0f, 90.0f}, "placed at the point");
        // A red of -1 picks default colours, which this check does not cover.
        if (test.red > 0) {
            // The given colour, at 0.9 to 1.0 of its brightness.
            const float f = e->color1.red / 200.0f;
            EXPECT_GE(f, 0.9f);
            EXPECT_LE(f, 1.0f);
            // One random factor applies to all three channels, so the hue is kept. A red of 190
            // means a factor of 0.95, hence a green of 95 and a blue of 47.5.
            EXPECT_FLOAT_EQ(e->color1.green, 100.0f * f);
            EXPECT_FLOAT_EQ(e->color1.blue, 50.0f * f);
        }
    }
}

TEST_F(CharacterEffectsTest, TheLightningBallCracklesAtThePoint)
{
    createExplosionEffect(14, 5, 20, 40, 250, "", 150.0f, 60.0f, 90.0f, 2.0f);
    auto* ball = fx->only<LightningEffect>();
    ASSERT_NE(ball, nullptr);
    // The size passed in is 2, yet the ball's own size factor stays at 1.
    EXPECT_FLOAT_EQ(ball->sizeFactor, 1.0f);
    EXPECT_FLOAT_EQ(ball->boltWidth, 6.0f);
    EXPECT_EQ(ball->recursionDepth, 3);
    EXPECT_FLOAT_EQ(ball->displacement, 1.5f);
    EXPECT_TRUE(ball->randomStrikes);
    EXPECT_FLOAT_EQ(ball->strikeRadius, 0.8f);
    EXPECT_FLOAT_EQ(ball->strikeDuration, 1.0f);
    EXPECT_FLOAT_EQ(ball->strikeRate, 0.4f);
    EXPECT_TRUE(ball->emitting);
    expectAt({ball->x, ball->y, ball->z}, {150.0f, 60.0f, 90.0f}, "placed at the point");
    // The factor is worked out from blue, the largest channel given, and then predicts red: a blue
    // of 225 means 0.9 and a red of 18.
    const float f = ball->color1.blue / 250.0f;
    EXPECT_GE(f, 0.9f);
    EXPECT_FLOAT_EQ(ball->color1.red, 20.0f * f);

    // Default colours keep the lightning's own.
    fx = std::make_unique<EffectFactoryWorld>();
    // A red of -1 alone selects the defaults, so the zeros for green and blue are not taken as a
    // colour.
    createExplosionEffect(14, 0, -1, 0, 0, "", 0.0f, 0.0f, 0.0f, 1.0f);
    auto* plain = fx->only<LightningEffect>();
    ASSERT_NE(plain, nullptr);
    EXPECT_GE(plain->color1.red, 0.9f * 255.0f);
    EXPECT_GE(plain->color1.green, 0.9f * 255.0f);
    EXPECT_EQ(plain->color1.blue, 0.0f);
}

TEST_F(CharacterEffectsTest, ABubbleRisesAlmostStraightUpFromNearThePoint)
{
    struct Case {
        int32_t rate;
        int red, green, blue;
        uint8_t r, g, b;
    };
    // The first case checks the default colour at 30 frames a second, the second a given colour at
    // 60.
    for (const Case& test : {Case{30, -1, 0, 0, 137, 181, 199}, Case{60, 10, 20, 30, 10, 20, 30}}) {
        SCOPED_TRACE(test.rate);
        setFrameRate(test.rate);
        fx = std::make_unique<EffectFactoryWorld>();
        createExplosionEffect(15, 0, test.red, test.green, test.blue, "", 150.0f, 60.0f, 90.0f, 1.0f);
        ASSERT_EQ(fx->log.calls.size(), 1u);
        const Particle* p = fx->log.calls[0].particle;
        ASSERT_NE(p, nullptr);
        EXPECT_LE(std::fabs(p->x - 150.0f), 20.0f);
        EXPECT_LE(std::fabs(p->y - 60.0f), 20.0f);
        EXPECT_LE(std::fabs(p->z - 90.0f), 20.0f);
        // Any one axis may happen to get no offset, so the check fails just when all three are
        // unchanged.
        EXPECT_FALSE(p->x == 150.0f && p->y == 60.0f && p->z == 90.0f) << "jittered";
        EXPECT_EQ(p->red, test.r);
        EXPECT_EQ(p->green, test.g);
        EXPECT_EQ(p->blue, test.b);
        const float vy = p->velocity[particle_rate::kY];
        // The upward speed scales with frameScale, while the sideways speed stays within 0.012
        // either way. At a frameScale of 1 that is at most 1.2 percent of the rise on each axis.
        EXPECT_GE(vy, 1.0f * frameScale);
        EXPECT_LE(vy, 2.0f * frameScale);
        EXPECT_LE(std::fabs(p->velocity[particle_rate::kX]), 0.012f);
        EXPECT_LE(std::fabs(p->velocity[particle_rate::kZ]), 0.012f);
    }
}

TEST_F(CharacterEffectsTest, WithoutAWorldLayerOrATerrainNothingHappens)
{
    // The global is put back by hand, so no fatal assertion may stand between here and the
    // restore: it would leave the test early and the next one without a world.
    Environment* world = currentEnvironment;
    currentEnvironment = nullptr;
    for (int kind : {10, 13, 14, 15})
        createExplosionEffect(kind, 0, -1, -1, -1, "", 0.0f, 0.0f, 0.0f, 1.0f);
    currentEnvironment = world;

    // The second way to have nowhere to draw: the world exists but has no terrain. It is put back
    // before the results are read.
    Terrain* terrain = world->terrain;
    world->terrain = nullptr;
    for (int kind : {10, 13, 14, 15})
        createExplosionEffect(kind, 0, -1, -1, -1, "", 0.0f, 0.0f, 0.0f, 1.0f);
    world->terrain = terrain;

    EXPECT_TRUE(fx->log.calls.empty());
    EXPECT_TRUE(fx->effectsInTerrain().empty());

    // Nor for a character outside any terrain, or none at all.
    TerrainCharacter lone;
    // Kind 5 would shrink the character and start tweens on its scale, so a scale still at 1 with
    // no tween shows that the call stopped before either.
    createDeathEffect(&lone, 5);
    createDeathEffect(nullptr, 5);
    EXPECT_TRUE(fx->log.calls.empty());
    EXPECT_FLOAT_EQ(lone.scaleX, 1.0f);
    EXPECT_FALSE(isFieldTweening(&lone, &lone.scaleX, true));
}

TEST_F(CharacterEffectsTest, TheTeleportFlashSurroundsTheCharactersBody)
{
    TerrainCharacter* c = character();
    const float h = c->getHeight();
    // The expected numbers below are written out for this height, so a change to the character's
    // size shows up here first.
    ASSERT_FLOAT_EQ(h, 71.25f);
    const Vec3 centre{100.0f, 82.5f, 120.0f};

    createDeathEffect(c, 4);
    // The sizes follow the height of 71.25: the flashes are 1 and 0.75 times it, the last glow
    // twice it, and the pixel speed is 0.012 times it.
    Lines expected = {"P 14 255,255,255 71.25", "P 14 255,255,255 53.4375",
                      "pixels x10 255,255,255 speed 0.855 spread 2 size 3"};
    // Twelve single pixels come between the group emission and the glow, which makes 16 log lines
    // in all. The spawn pop test relies on that total.
    expected.insert(expected.end(), 12, "pixel");
    expected.push_back("P 24 255,255,255 142.5");
    EXPECT_EQ(fx->log.lines(), expected);
    for (const EmitterCall& call : fx->log.calls)
        if (call.line != "pixel")
            expectAt(call.at, centre, call.line.c_str());

    // Twelve white pixels scattered over the body, rising.
    const float r = c->boundingRadius;
    for (const EmitterCall& call : fx->log.calls) {
        if (call.line != "pixel")
            continue;
        const Particle* p = call.particle;
        ASSERT_NE(p, nullptr);
        // The spread is the bounding radius stretched by the character's own scale, 1.2 along x
        // and 0.8 along z.
        EXPECT_LE(std::fabs(p->x - centre.x), r * 1.2f);
        EXPECT_LE(std::fabs(p->z - centre.z), r * 0.8f);
        // The range reaches further down than up: with h = 71.25 it runs from 53.4 below the
        // centre to 32.1 above it.
        EXPECT_GE(p->y, centre.y - 0.5f * h * 1.5f);
        EXPECT_LE(p->y, centre.y + 0.3f * h * 1.5f);
        EXPECT_EQ(p->velocity[particle_rate::kX], 0.0f);
        EXPECT_EQ(p->velocity[particle_rate::kZ], 0.0f);
        EXPECT_GE(p->velocity[particle_rate::kY], 0.0f);
        // For this character the limit comes to 16 x 71.25 x 1.5 / 50 = 34.2.
        EXPECT_LE(p->velocity[particle_rate::kY], 16.0f * h * 1.5f / 50.0f);
        EXPECT_EQ(p->red + p->green + p->blue, 3 * 255);
    }

    // The glow is the last emission, so this depends on the order checked above.
    const Particle* glow = fx->log.calls.back().particle;
    ASSERT_NE(glow, nullptr);
    EXPECT_FLOAT_EQ(freeValue(glow, 1), 1.0f);
    EXPECT_FLOAT_EQ(freeValue(glow, 2), 0.1f);
    EXPECT_FLOAT_EQ(freeValue(glow, 3), 0.3f);

    auto* beam = fx->only<LightBeamExplosionEffect>();
    ASSERT_NE(beam, nullptr);
    EXPECT_FLOAT_EQ(beam->sizeFactor, 0.3f);
    EXPECT_FALSE(beam->showSparks);
    EXPECT_FALSE(beam->showBeams);
    EXPECT_FLOAT_EQ(beam->duration, 0.1f);
    // All three axes take the model scale of 1.5 and not the character's own 1.2, 1.5 and 0.8, so
    // the beam is not distorted.
    EXPECT_FLOAT_EQ(beam->scaleX, 1.5f);
    EXPECT_FLOAT_EQ(beam->scaleY, 1.5f);
    EXPECT_FLOAT_EQ(beam->scaleZ, 1.5f);
    EXPECT_TRUE(beam->emitting);
    expectAt({beam->x, beam->y, beam->z}, centre, "the beam at the centre");

    // A flash is not a pop: the character keeps its scale.
    EXPECT_FLOAT_EQ(c->scaleX, 1.2f);
    EXPECT_FALSE(isFieldTweening(c, &c->scaleX, true));
}

TEST_F(CharacterEffectsTest, TheSpawnPopFlashesAndGrowsEachAxisBackFromAFifth)
{
    TerrainCharacter* c = character();
    createDeathEffect(c, 5);
    EXPECT_EQ(fx->log.lines().size(), 16u) << "the teleport flash first";
    EXPECT_EQ(fx->effectsInTerrain(), Lines{"LightBeamExplosionEffect"});
    // The start is 0.2 itself and not a fifth of each axis's scale, which would give 0.24, 0.3 and
    // 0.16.
    EXPECT_FLOAT_EQ(c->scaleX, 0.2f);
    EXPECT_FLOAT_EQ(c->scaleY, 0.2f);
    EXPECT_FLOAT_EQ(c->scaleZ, 0.2f);
    // Each axis has a tween of its own, found by the object together with the address of the
    // field.
    for (float* axis : {&c->scaleX, &c->scaleY, &c->scaleZ}) {
        Animation* tween = AnimationManager::getDefault().findTweenOn(c, axis);
        ASSERT_NE(tween, nullptr);
        EXPECT_FLOAT_EQ(tween->duration, 6.0f) << "0.2 s at 30 frames a second";
    }
    // Halfway through the six frames the scale must lie strictly between start and end. The four
    // frames below go one past the end, where each axis is back at its own value.
    frames(3);
    EXPECT_GT(c->scaleX, 0.2f);
    EXPECT_LT(c->scaleX, 1.2f);
    frames(4);
    EXPECT_FLOAT_EQ(c->scaleX, 1.2f);
    EXPECT_FLOAT_EQ(c->scaleY, 1.5f);
    EXPECT_FLOAT_EQ(c->scaleZ, 0.8f);
}

TEST_F(CharacterEffectsTest, TheSpawnPopLeavesAnAxisThatIsAlreadyTweening)
{
    struct Case {
        const char* what;
        float delay;
    };
    // A tween that still waits for its delay counts as well. If the pop took such an axis, two
    // tweens would later write to the same field.
    for (const Case& test : {Case{"running", 0.0f}, Case{"waiting to start", 0.5f}}) {
        SCOPED_TRACE(test.what);
        fx = std::make_unique<EffectFactoryWorld>();
        TerrainCharacter* c = character();
        tweenScaleY(c, 0, &c->scaleY, true, 1.0f, 3.0f, test.delay);
        createDeathEffect(c, 5);
        EXPECT_FLOAT_EQ(c->scaleX, 0.2f);
        // The y axis is not set to 0.2 as the others are, because the pop skips both the shrinking
        // and the tween there.
        EXPECT_FLOAT_EQ(c->scaleY, 1.5f);
        EXPECT_FLOAT_EQ(c->scaleZ, 0.2f);
        // The earlier tween ends after at most 0.5 s of delay and 1 s of running, so 1.6 s covers
        // both cases.
        frames(framesFor(1.6f));
        EXPECT_FLOAT_EQ(c->scaleX, 1.2f);
        EXPECT_FLOAT_EQ(c->scaleY, 3.0f) << "the earlier tween ran on";
        EXPECT_FLOAT_EQ(c->scaleZ, 0.8f);
    }
}

TEST_F(CharacterEffectsTest, OtherCharacterEffectKindsDoNothing)
{
    TerrainCharacter* c = character();
    // The list includes 3 and 6, the direct neighbours of the two kinds that act, 4 and 5.
    for (int kind : {-1, 0, 3, 6, 72})
        createDeathEffect(c, kind);
    EXPECT_TRUE(fx->log.calls.empty());
    EXPECT_TRUE(fx->effectsInTerrain().empty());
    EXPECT_FLOAT_EQ(c->scaleX, 1.2f);
}

TEST_F(CharacterEffectsTest, AFieldIsTweeningWhileATweenOnExactlyItRuns)
{
    TerrainCharacter* c = character();
    TerrainCharacter* other = character();
    // The three tweens cover the states that matter: running, waiting for a delay of 0.5 s, and
    // stopped before any frame has run.
    tweenScaleX(c, 0, &c->scaleX, true, 1.0f, 2.0f, 0.0f);
    tweenScaleZ(c, 0, &c->scaleZ, true, 1.0f, 2.0f, 0.5f);
    Animation* stopped = tweenRotationY(c, 0, &c->rotationY, true, 1.0f, 90.0f, 0.0f);
    stopped->stop();

    struct Case {
        const char* what;
        Object* target;
        const float* field;
        bool includeDelayed;
        bool tweening;
    };
    // Target and field must both match the same tween. The field is compared by address, so
    // neither the same member of another object nor the right field with the wrong object counts,
    // and a null for either gives false.
    const Case cases[] = {
        {"running", c, &c->scaleX, false, true},
        {"running, delayed ones too", c, &c->scaleX, true, true},
        {"waiting for its delay", c, &c->scaleZ, false, false},
        {"waiting, delayed ones too", c, &c->scaleZ, true, true},
        {"told to stop", c, &c->rotationY, true, false},
        {"no tween on the field", c, &c->scaleY, true, false},
        {"the same field name of another object", other, &other->scaleX, true, false},
        {"another object's tween on this field", other, &c->scaleX, true, false},
        {"no target", nullptr, &c->scaleX, true, false},
        {"no field", c, nullptr, true, false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(isFieldTweening(test.target, test.field, test.includeDelayed), test.tweening) << test.what;

    // After 0.6 s the delay of 0.5 s is over, so the z tween counts even without the delayed ones.
    frames(framesFor(0.6f));
    EXPECT_TRUE(isFieldTweening(c, &c->scaleZ, false)) << "started once its delay is over";
    // At 1.6 s in total the x tween, which lasts 1 s, has ended.
    frames(framesFor(1.0f));
    EXPECT_FALSE(isFieldTweening(c, &c->scaleX, true)) << "finished";
}

TEST_F(CharacterEffectsTest, NoneOfItTouchesTheSynchronisedGenerator)
{
    for (int32_t rate : {30, 60}) {
        SCOPED_TRACE(rate);
        setFrameRate(rate);
        fx = std::make_unique<EffectFactoryWorld>();
        TerrainCharacter* c = character();
        // The state is taken after the world and the character are made, so just the draws of the
        // effects themselves are compared.
        const auto before = EffectFactoryWorld::syncedState();
        for (int kind : {10, 13, 14, 15, 12})
            createExplosionEffect(kind, 1, kind == 13 ? -1 : 90, 90, 90, "", 100.0f, 60.0f, 100.0f, 1.0f);
        createDeathEffect(c, 4);
        createDeathEffect(c, 5);
        // Running for a second includes the random numbers drawn while the effects live, and not
        // just those drawn when they are made.
        frames(framesFor(1.0f));
        // This keeps the test from passing on nothing: the two character effects alone log 16
        // calls each.
        EXPECT_GT(fx->log.calls.size(), 30u);
        EffectFactoryWorld::expectNoSynchronisedDraws(before);
    }
}

// The factory's sounds through the offline sound engine.
class ExplosionSoundTest : public SoundFixture {
protected:
    void SetUp() override
    {
        // The base fixture has to be ready before the file is written, and the file must exist
        // before a sound can be played by that name.
        SoundFixture::SetUp();
        // A tenth of a second of a 440 Hz sine at half amplitude, mono with 16 bits.
        resources.write("boom.wav", simpleWav(1, LoopbackSoundEngine::kRate, 16,
                                              le16Samples(sineSamples(LoopbackSoundEngine::kRate / 10, 1, 440.0,
                                                                      LoopbackSoundEngine::kRate, 0.5))));
        startEngine();
        fx = std::make_unique<EffectFactoryWorld>();
    }
    void TearDown() override
    {
        // The world is destroyed before the sound fixture is taken down, the reverse of the order
        // in SetUp.
        fx.reset();
        SoundFixture::TearDown();
    }

    // Where each play of the sound so far was placed.
    std::vector<Vec3> plays() const
    {
        std::vector<Vec3> at;
        auto data = engine->soundData.find("boom.wav");
        // The engine has no entry for a sound that was never loaded, and the list is then empty.
        // Tests can therefore ask before the first play.
        if (data != engine->soundData.end())
            for (const Sound* sound : data->second->sounds)
                at.push_back({sound->position[0], sound->position[1], sound->position[2]});
        return at;
    }

    FakeGraphics fake;
    std::unique_ptr<EffectFactoryWorld> fx;
};

TEST_F(ExplosionSoundTest, TheSoundPlaysOnceAtThePointWhateverTheKind)
{
    // Kind 11 makes no effect at all, yet its sound must still play.
    for (int kind : {10, 13, 14, 11}) {
        SCOPED_TRACE(kind);
        // Earlier plays stay in the list, so each kind is judged by the one entry it adds, which
        // is the last.
        const size_t before = plays().size();
        createExplosionEffect(kind, 0, -1, -1, -1, "boom.wav", 120.0f, 60.0f, 80.0f, 1.0f);
        const std::vector<Vec3> now = plays();
        ASSERT_EQ(now.size(), before + 1);
        EXPECT_FLOAT_EQ(now.back().x, 120.0f);
        EXPECT_FLOAT_EQ(now.back().y, 60.0f);
        EXPECT_FLOAT_EQ(now.back().z, 80.0f);
    }
}

TEST_F(ExplosionSoundTest, ABubbleSoundsWhereTheBubbleIs)
{
    createExplosionEffect(15, 0, -1, -1, -1, "boom.wav", 120.0f, 60.0f, 80.0f, 1.0f);
    const std::vector<Vec3> at = plays();
    ASSERT_EQ(at.size(), 1u);
    ASSERT_EQ(fx->log.calls.size(), 1u);
    const Particle* bubble = fx->log.calls[0].particle;
    ASSERT_NE(bubble, nullptr);
    // No frame has run since the call, so the bubble has not risen yet and its position can be
    // compared directly with that of the sound.
    EXPECT_FLOAT_EQ(at[0].x, bubble->x);
    EXPECT_FLOAT_EQ(at[0].y, bubble->y);
    EXPECT_FLOAT_EQ(at[0].z, bubble->z);
    EXPECT_FALSE(at[0].x == 120.0f && at[0].y == 60.0f && at[0].z == 80.0f);
}

TEST_F(ExplosionSoundTest, WithoutAWorldLayerNoSoundPlays)
{
    Environment* world = currentEnvironment;
    currentEnvironment = nullptr;
    // Kind 11 makes nothing but its sound, so silence here shows that the missing world stops the
    // sound too.
    createExplosionEffect(11, 0, -1, -1, -1, "boom.wav", 120.0f, 60.0f, 80.0f, 1.0f);
    currentEnvironment = world;
    EXPECT_TRUE(plays().empty());
}

}  // namespace
