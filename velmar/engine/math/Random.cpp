/*
 * Offers the same kinds of draw, integers, floats, signs and chances, over two generators. The
 * private helpers take the generator as an argument, and the public functions choose it.
 * Synchronised ones first bump srands, so two peers agree only if they make the same calls in the
 * same order from the same seed; drawing directly on syncedRandomGenerator advances the sequence
 * without being counted.
 */
#include "velmar/engine/math/Random.h"

#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Time.h"

// Constant-initialised, so a generator seeded by an earlier translation unit's
// initialiser is never reset by this file's own initialisation.
RandomGenerator freeRandomGenerator;
RandomGenerator syncedRandomGenerator;
int32_t srands = 0;

namespace {

constexpr int32_t initialSyncedSeed = 123456789;

int32_t syncedSeed = initialSyncedSeed;
// Constant-initialised to 0, so it is valid before the first RandomGeneratorsInit constructor runs
// in whichever translation unit comes first.
int randomGeneratorsRequests = 0;

void countSyncedCall()
{
    srands = static_cast<int32_t>(static_cast<uint32_t>(srands) + 1u);
}

float floatInRange(RandomGenerator& generator, float min, float max)
{
    const double r = generator.random();
    const float d = max - min;
    const double scaled = static_cast<double>(d) * r;
    // Rounding to float can reach max itself, although the draw is below 1.
    return static_cast<float>(static_cast<double>(min) + scaled);
}

float sign(RandomGenerator& generator)
{
    return static_cast<float>(generator.random()) <= 0.5f ? -1.0f : 1.0f;
}

bool chance(RandomGenerator& generator, float p)
{
    // The draw rounds to at most 1, so a p of 1 or more succeeds every time.
    return static_cast<float>(generator.random()) <= p;
}

} // namespace

RandomGeneratorsInit::RandomGeneratorsInit()
{
    if (randomGeneratorsRequests++ != 0)
        return;
    freeRandomGenerator.seed(static_cast<int32_t>(static_cast<uint32_t>(getTimeSeconds())));
    syncedRandomGenerator.seed(initialSyncedSeed);
}

int randomInt(int min, int max)
{
    return freeRandomGenerator.intRange(min, max);
}

float randomFloat(float min, float max)
{
    return floatInRange(freeRandomGenerator, min, max);
}

float randomSign()
{
    return sign(freeRandomGenerator);
}

bool randomChance(float p)
{
    // Also catches NaN. Returning before the draw leaves the sequence where it was.
    if (!(p > 0.0f))
        return false;
    return chance(freeRandomGenerator, p);
}

bool randomChancePerFrame(float count, float seconds)
{
    // An event expected 2 times per 4 seconds at 50 frames per second gets 2 / 200 = 0.01 per
    // frame.
    return randomChance(count / (framesPerSecond * seconds));
}

int syncedRandomInt(int min, int max)
{
    // Counts the call even when an empty range makes intRange return without a step.
    countSyncedCall();
    return syncedRandomGenerator.intRange(min, max);
}

float syncedRandomFloat(float min, float max)
{
    countSyncedCall();
    return floatInRange(syncedRandomGenerator, min, max);
}

float syncedRandomSign()
{
    countSyncedCall();
    return sign(syncedRandomGenerator);
}

bool syncedRandomChance(float p)
{
    if (!(p > 0.0f))
        return false;
    countSyncedCall();
    return chance(syncedRandomGenerator, p);
}

void seedSyncedRandom(int seed)
{
    srands = 0;
    // Kept apart because the generator's words no longer show the seed once it has stepped.
    syncedSeed = seed;
    syncedRandomGenerator.seed(seed);
}

int getSyncedRandomSeed()
{
    return syncedSeed;
}
