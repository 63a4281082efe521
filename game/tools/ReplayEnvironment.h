#pragma once

#include <cstdint>

#include "game/app/Environment.h"

// The replay tool's headless world layer. It puts a player character per
// player into the world when the game starts, and until players build with
// their characters, a tap-world action (type 1) of a replay is a scripted
// world operation chosen by p1 (ReplayWorldOperation) on the cell (p2, p3,
// p4): place block type p5, remove, an explosion of radius p5, water, or an
// enemy character dropped onto the ground of the column. It runs inside the
// turn on every peer, so it changes the game as a player would: each
// operation that runs writes its sync-log line and adds operationChecksum to
// the sync checksum, as the game's build commands do.
class ReplayEnvironment : public Environment {
public:
    // What the explosion of a replay does to what it reaches.
    static constexpr float kExplosionDamage = 1000.0f;
    static constexpr float kExplosionPush = 1.0f;
    // A player character's hit points before the mode's factor.
    static constexpr float kPlayerHitPoints = 200.0f;
    static constexpr float kSpawnHitPoints = 100.0f;
    static constexpr int32_t kSpawnTeam = 2;
    // Random start cells keep this far from the world's x and z edges.
    static constexpr int32_t kStartInset = 10;

    // OP x 2^24 + X x 2^16 + Y x 2^8 + Z, in 32 bits.
    static int32_t operationChecksum(int32_t operation, int32_t x, int32_t y, int32_t z);

    // One TerrainPlayerCharacter per record of the session's players list, in
    // player-number order so every peer makes them alike: beside the barracks
    // (else the world's middle), or at random cells when the session asks for
    // random start positions. The local player's is the local character.
    void addPlayerCharacters(int32_t localPlayer);

    void handlePlayerAction(const TurnActionRecord& action) override;

    // Counts of what ran, for the summary.
    int32_t placed = 0;
    int32_t removed = 0;
    int32_t explosions = 0;
    int32_t waterReleased = 0;
    int32_t spawned = 0;
    int32_t explosionHits = 0; // characters an explosion took hit points from
    int32_t refused = 0; // out of range, outside the world, or not placeable there

private:
    bool runWorldOperation(const TurnActionRecord& action);
    void explode(const TurnActionRecord& action, int32_t x, int32_t y, int32_t z, int32_t radius);
};
