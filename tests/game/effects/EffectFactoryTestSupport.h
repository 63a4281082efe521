/*
 * Gives tests of the effect factories a small world in which the three shared particle systems are
 * replaced by recording subclasses. A factory reaches these through the shared effect slots; each
 * outermost call is written to one common log as a line of text with its positions, and then
 * passed on to the real implementation, so particles are still made. Tests compare the log's
 * lines, look up the one-off effects among the terrain's children, and check that the synchronised
 * generator has not moved. The world sets up and resets global state, so the fixture builds one
 * for each test and destroys it before the base fixture is torn down.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/app/Environment.h"
#include "game/blocks/BlockFactory.h"
#include "game/effects/PixelExplosionEffect.h"
#include "game/effects/SharedEffects.h"
#include "game/effects/ShootingEffects.h"
#include "game/effects/SingleParticleEffects.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "tests/game/effects/EffectTestSupport.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"

// What the effect factories asked of the shared particle systems, one line per
// outermost emitter call (calls the systems make into themselves are not
// lines): the operation, its type, count, colour and sizes, and where.
struct EmitterCall {
    std::string line;
    Vec3 at;
    // The far end for lines, beams and tracers. For a "many" line it holds the velocity instead,
    // and calls with neither leave it at its default.
    Vec3 to;
    Particle* particle = nullptr;  // what a single-particle call returned
};

// One log serves all three systems, so the lines keep the order of calls across them, and a call
// that one system makes into another counts as nested too.
class EmitterLog {
public:
    std::vector<EmitterCall> calls;

    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (const EmitterCall& call : calls)
            out.push_back(call.line);
        return out;
    }

    // Counts nested calls, so that only the outermost becomes a line.
    struct Scope {
        // The old depth decides: the first scope sees 0 and is outer, while one opened during that
        // call sees 1 and is not. The destructor lowers the depth again on every way out of the
        // call.
        explicit Scope(EmitterLog& log) : log(log), outer(log.depth++ == 0) {}
        ~Scope() { --log.depth; }
        EmitterLog& log;
        bool outer;
    };

    // Returns null for a nested call. Otherwise the pointer leads into the vector and holds only
    // until the next line is added; nested calls add none, so a recorder can still use it after
    // forwarding its call.
    EmitterCall* add(bool outer, const std::string& line, Vec3 at, Vec3 to = {})
    {
        if (!outer)
            return nullptr;
        calls.push_back(EmitterCall{line, at, to, nullptr});
        return &calls.back();
    }

private:
    int depth = 0;
};

// Compact text of the numbers in a line: shortest round-trip-free form.
inline std::string fmt(const char* format, ...)
{
    // Longer text is cut at 255 characters rather than overrunning the buffer. The arguments must
    // match the format, as with printf; %g drops trailing zeros, so 2.0 becomes "2" and 0.5 stays
    // "0.5".
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

class RecordingSingleParticles : public SingleParticleEffects {
public:
    explicit RecordingSingleParticles(EmitterLog& log) : log(log) {}

    Particle* emitParticle(int type, int r, int g, int b, float size, float x, float y, float z, float vx, float vy,
                           float vz) override
    {
        // The scope has to be open before the base method runs, or the calls that method makes
        // into this object would be logged as lines of their own.
        EmitterLog::Scope scope(log);
        // Type 3 in pure red at size 1.5 reads "P 3 255,0,0 1.5". The velocity is not recorded,
        // but can be looked up on the particle kept below.
        EmitterCall* call = log.add(scope.outer, fmt("P %d %d,%d,%d %g", type, r, g, b, size), {x, y, z});
        Particle* p = SingleParticleEffects::emitParticle(type, r, g, b, size, x, y, z, vx, vy, vz);
        if (call)
            call->particle = p;
        return p;
    }
    void emitParticles(int type, int count, int r, int g, int b, float size, float x, float y, float z, float spread,
                       float vx, float vy, float vz, float alpha) override
    {
        EmitterLog::Scope scope(log);
        log.add(scope.outer, fmt("many %d x%d %d,%d,%d %g spread %g", type, count, r, g, b, size, spread),
                {x, y, z}, {vx, vy, vz});
        // Kept outside the line, and set by nested calls as well, so it is the alpha of the latest
        // call of either sort.
        lastAlpha = alpha;
        SingleParticleEffects::emitParticles(type, count, r, g, b, size, x, y, z, spread, vx, vy, vz, alpha);
    }
    void emitParticleLine(int type, int r, int g, int b, float size, float fromX, float fromY, float fromZ, float toX,
                          float toY, float toZ, float step, float startJitter, float jitter, float vx, float vy,
                          float vz, float alpha) override
    {
        EmitterLog::Scope scope(log);
        // Step, jitters, velocity and alpha are all part of the text here, so a test that compares
        // the line checks them too; only the two ends are kept apart, to be compared with a
        // tolerance.
        log.add(scope.outer,
                fmt("line %d %d,%d,%d %g step %g start %g jitter %g v %g,%g,%g alpha %g", type, r, g, b, size, step,
                    startJitter, jitter, vx, vy, vz, alpha),
                {fromX, fromY, fromZ}, {toX, toY, toZ});
        SingleParticleEffects::emitParticleLine(type, r, g, b, size, fromX, fromY, fromZ, toX, toY, toZ, step,
                                                startJitter, jitter, vx, vy, vz, alpha);
    }
    void emitParticleBurst(int type, int count, int r, int g, int b, float size, float x, float y, float z,
                           float vxMin, float vyMin, float vzMin, float vxMax, float vyMax, float vzMax, float spread,
                           float alpha) override
    {
        EmitterLog::Scope scope(log);
        // The velocity appears as its lower corner, two dots and its upper corner, each as x,y,z.
        log.add(scope.outer,
                fmt("spray %d x%d %d,%d,%d %g v %g,%g,%g..%g,%g,%g spread %g alpha %g", type, count, r, g, b, size,
                    vxMin, vyMin, vzMin, vxMax, vyMax, vzMax, spread, alpha),
                {x, y, z});
        SingleParticleEffects::emitParticleBurst(type, count, r, g, b, size, x, y, z, vxMin, vyMin, vzMin, vxMax,
                                                 vyMax, vzMax, spread, alpha);
    }
    void emitParticlesOutward(int type, int count, int r, int g, int b, float size, float x, float y, float z,
                              float speedMin, float speedMax, float radius, float alpha) override
    {
        EmitterLog::Scope scope(log);
        log.add(scope.outer,
                fmt("outward %d x%d %d,%d,%d %g speed %g..%g radius %g alpha %g", type, count, r, g, b, size,
                    speedMin, speedMax, radius, alpha),
                {x, y, z});
        SingleParticleEffects::emitParticlesOutward(type, count, r, g, b, size, x, y, z, speedMin, speedMax, radius,
                                                    alpha);
    }

    // Zero until the first call of emitParticles; the other emitters write their alpha into the
    // line or do not take one.
    float lastAlpha = 0.0f;

private:
    // Only a reference, so the log must outlive the system that writes to it.
    EmitterLog& log;
};

class RecordingShooting : public ShootingEffects {
public:
    explicit RecordingShooting(EmitterLog& log) : ShootingEffects(1.0f), log(log) {}

    void emitMuzzleBurst(int32_t r, int32_t g, int32_t b, float fromX, float fromY, float fromZ, float toX, float toY,
                         float toZ, float size) override
    {
        EmitterLog::Scope scope(log);
        // The start goes into the call's first position and the end into its second, as for the
        // other emitters of this class.
        log.add(scope.outer, fmt("burst %d,%d,%d %g", r, g, b, size), {fromX, fromY, fromZ}, {toX, toY, toZ});
        ShootingEffects::emitMuzzleBurst(r, g, b, fromX, fromY, fromZ, toX, toY, toZ, size);
    }
    void emitTracer(float fromX, float fromY, float fromZ, float toX, float toY, float toZ, float minimumLength,
                    float maximumLength, float thickness) override
    {
        EmitterLog::Scope scope(log);
        log.add(scope.outer, fmt("tracer %g..%g %g", minimumLength, maximumLength, thickness), {fromX, fromY, fromZ},
                {toX, toY, toZ});
        ShootingEffects::emitTracer(fromX, fromY, fromZ, toX, toY, toZ, minimumLength, maximumLength, thickness);
    }
    void emitFadingBeam(int32_t r, int32_t g, int32_t b, float fromX, float fromY, float fromZ, float toX, float toY,
                        float toZ, float height, float alpha, float duration) override
    {
        EmitterLog::Scope scope(log);
        // The alpha is a free draw: only its range is checked, by the caller.
        log.add(scope.outer, fmt("fading %d,%d,%d %g for %g", r, g, b, height, duration), {fromX, fromY, fromZ},
                {toX, toY, toZ});
        // Holds only the latest fading beam's alpha, so a test has to read it before another beam
        // is emitted.
        lastFadingAlpha = alpha;
        ShootingEffects::emitFadingBeam(r, g, b, fromX, fromY, fromZ, toX, toY, toZ, height, alpha, duration);
    }
    void emitBeam(int32_t r, int32_t g, int32_t b, float fromX, float fromY, float fromZ, float toX, float toY,
                  float toZ, float height, float alpha, float life) override
    {
        EmitterLog::Scope scope(log);
        // Unlike the fading beam, the alpha is part of the text here and has to match exactly as
        // printed.
        log.add(scope.outer, fmt("beam %d,%d,%d %g alpha %g life %g", r, g, b, height, alpha, life),
                {fromX, fromY, fromZ}, {toX, toY, toZ});
        ShootingEffects::emitBeam(r, g, b, fromX, fromY, fromZ, toX, toY, toZ, height, alpha, life);
    }
    void emitDashedLine(int32_t r, int32_t g, int32_t b, float fromX, float fromY, float fromZ, float toX, float toY,
                        float toZ, float thickness, float alpha, float life) override
    {
        EmitterLog::Scope scope(log);
        log.add(scope.outer, fmt("dashed %d,%d,%d %g alpha %g life %g", r, g, b, thickness, alpha, life),
                {fromX, fromY, fromZ}, {toX, toY, toZ});
        ShootingEffects::emitDashedLine(r, g, b, fromX, fromY, fromZ, toX, toY, toZ, thickness, alpha, life);
    }

    float lastFadingAlpha = 0.0f;

private:
    EmitterLog& log;
};

class RecordingPixels : public PixelExplosionEffect {
public:
    // A pixel explosion normally leaves its parent once it has finished. As a shared system it has
    // to stay for the whole test, since the slot and the world keep pointing at it.
    explicit RecordingPixels(EmitterLog& log) : PixelExplosionEffect(1.0f), log(log) { removeWhenFinished = false; }

    // A pixel taken one by one (not by a burst of this system).
    Particle* addParticle(int16_t type) override
    {
        EmitterLog::Scope scope(log);
        // There is nothing to print yet, because the caller fills in the pixel after getting it.
        // The particle is kept so that a test can read its fields afterwards.
        EmitterCall* call = log.add(scope.outer, "pixel", {});
        Particle* p = PixelExplosionEffect::addParticle(type);
        if (call)
            call->particle = p;
        return p;
    }
    void burstAt(int count, int r, int g, int b, float x, float y, float z, float speed, float spread,
                 float size) override
    {
        EmitterLog::Scope scope(log);
        // The pixels a burst takes through addParticle run inside this scope, so the burst stays a
        // single line whatever its count.
        log.add(scope.outer, fmt("pixels x%d %d,%d,%d speed %g spread %g size %g", count, r, g, b, speed, spread, size),
                {x, y, z});
        PixelExplosionEffect::burstAt(count, r, g, b, x, y, z, speed, spread, size);
    }

private:
    EmitterLog& log;
};

// A world layer with a small terrain and the three shared systems, which
// record what is asked of them. The synchronised generator is seeded, so that
// a test can tell whether anything drew from it.
class EffectFactoryWorld {
public:
    // Starts from a default game state and a fixed seed, so that a test does not depend on what
    // ran before it. The systems go into their slots last, once the world and the recorders exist.
    EffectFactoryWorld()
    {
        gameState = GameStateRecord{};
        seedSyncedRandom(4711);
        environment = new Environment();
        terrain = new Terrain(8, 8, 8);
        environment->setTerrain(terrain);
        single = new RecordingSingleParticles(log);
        shooting = new RecordingShooting(log);
        pixels = new RecordingPixels(log);
        setSharedEffect(SharedEffectSlot::SingleParticles, single);
        setSharedEffect(SharedEffectSlot::Shooting, shooting);
        setSharedEffect(SharedEffectSlot::PixelExplosion, pixels);
    }
    // The environment goes first, while the shared systems still exist. These are then released
    // and flushed inside the destructor's body, when the log they refer to is still alive, because
    // members are destroyed only after the body. The game state is reset last, so that nothing
    // done during the teardown carries over.
    ~EffectFactoryWorld()
    {
        delete environment;
        // The list type is spelled out because the three pointers have different types and need
        // their common base.
        for (Effect* shared : std::initializer_list<Effect*>{single, shooting, pixels})
            shared->release(1);
        flushReleasedObjects();
        deleteQueuedBlocks();
        gameState = GameStateRecord{};
    }

    // The one-off effects the terrain holds, by class name, in the order added.
    std::vector<std::string> effectsInTerrain() const
    {
        std::vector<std::string> names;
        for (Effect* e : effectObjects())
            names.push_back(e->getClassName());
        return names;
    }
    // Looks at the terrain's direct children only and skips those that are not effects. The
    // pointers are borrowed from the terrain.
    std::vector<Effect*> effectObjects() const
    {
        std::vector<Effect*> effects;
        for (DisplayObject* child : terrain->getChildList())
            if (auto* e = dynamic_cast<Effect*>(child))
                effects.push_back(e);
        return effects;
    }
    // Expects exactly one effect of type E, counting classes derived from it. A wrong count is
    // reported but does not stop the test: with none the result is null, with several it is the
    // last one added.
    template <class E>
    E* only() const
    {
        E* found = nullptr;
        int count = 0;
        for (Effect* e : effectObjects())
            if (auto* typed = dynamic_cast<E*>(e)) {
                found = typed;
                ++count;
            }
        EXPECT_EQ(count, 1);
        return found;
    }

    // The synchronised generator as it stands, to tell afterwards whether
    // anything drew from it.
    struct SyncedState {
        // The count alone would miss a generator that was seeded again or moved without being
        // counted, so the whole state is copied too.
        int32_t count;
        RandomGenerator generator;
    };
    // Returns a copy, which later draws do not change; take it before calling the factory.
    static SyncedState syncedState() { return {srands, syncedRandomGenerator}; }
    static void expectNoSynchronisedDraws(const SyncedState& before)
    {
        EXPECT_EQ(srands, before.count);
        const RandomGenerator& now = syncedRandomGenerator;
        const RandomGenerator& then = before.generator;
        EXPECT_TRUE(now.x0 == then.x0 && now.x1 == then.x1 && now.x2 == then.x2 && now.x3 == then.x3 &&
                    now.carry == then.carry)
            << "the synchronised sequence moved";
    }

    EmitterLog log;
    Environment* environment = nullptr;
    Terrain* terrain = nullptr;
    RecordingSingleParticles* single = nullptr;
    RecordingShooting* shooting = nullptr;
    RecordingPixels* pixels = nullptr;
};

// Effects stepped frame by frame over a fresh factory world, which a test may
// replace to start over.
class EffectFactoryTest : public EffectTest {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        // Built after the base set-up and destroyed before the base teardown, so the world lives
        // entirely within the base fixture's environment.
        fx = std::make_unique<EffectFactoryWorld>();
    }
    void TearDown() override
    {
        fx.reset();
        EffectTest::TearDown();
    }

    // Allows a thousandth per axis for float rounding; the text names the position in a failure
    // message.
    static void expectAt(const Vec3& got, const Vec3& want, const std::string& what)
    {
        EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
        EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
        EXPECT_NEAR(got.z, want.z, 1e-3f) << what;
    }

    // To start over, call reset() before assigning a new world. A direct assignment constructs the
    // new world first, and the old one's destructor would then reset the game state underneath it.
    std::unique_ptr<EffectFactoryWorld> fx;
};
