#pragma once

#include <cstdint>

#include "velmar/engine/math/RandomGenerator.h"

// Two generators. The free one (seeded from the clock) serves whatever may
// differ between devices: effects, sounds, UI. The synchronised one serves
// every draw that changes game state; its helpers count their calls in srands
// for the lockstep trace. Neither is locked: use the synchronised one from the
// update thread only.
extern RandomGenerator freeRandomGenerator;
extern RandomGenerator syncedRandomGenerator;
// Synchronised helper calls since the last seedSyncedRandom.
extern int32_t srands;

// Seeds both generators during static initialisation, before code in any
// translation unit that includes this header can draw; only the first does it.
struct RandomGeneratorsInit {
    RandomGeneratorsInit();
};
static RandomGeneratorsInit randomGeneratorsInit;

int randomInt(int min, int max);
float randomFloat(float min, float max);
float randomSign();
bool randomChance(float p);
// Chance per frame of an event expected count times per that many seconds.
bool randomChancePerFrame(float count, float seconds);

int syncedRandomInt(int min, int max);
float syncedRandomFloat(float min, float max);
float syncedRandomSign();
// Counts (and draws) only when p > 0.
bool syncedRandomChance(float p);

// Restarts the synchronised sequence from seed and zeroes srands.
void seedSyncedRandom(int seed);
int getSyncedRandomSeed();
