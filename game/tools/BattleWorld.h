#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/app/TurnLoop.h"
#include "velmar/engine/math/Vec3.h"

class Block;
class Controls;
class Environment;
class Event;
class LoopbackGameNetwork;
class Terrain;
class TerrainCharacter;
class TurretBlock;

// A scripted battle on a flat generated world, run turn by turn through the
// real turn loop and game update: a barracks in the middle (with its guns),
// power blocks, rings of turrets of every kind around it, and waves of
// enemies of several types that enter on a square around the fortress and
// walk toward the barracks. The tool and the benchmark drive it alike.
//
// Everything that changes the game runs inside turns: the waves are calls on
// the turn clock, the nuke's launch is a queued Target action. What the world
// counts (shots, kills, lamp light) it only reads off the game.
class BattleWorld {
public:
    struct Setup {
        int32_t seed = 0;
        // Turrets around the barracks, the kinds in turn; at least one of each
        // kind is there when this is at least the number of kinds.
        int32_t turrets = 0; // 0: one of each kind
        int32_t enemies = kDefaultEnemies;
    };

    static constexpr int32_t kWorldSize = 64;
    static constexpr int32_t kWorldHeight = 24;
    static constexpr int32_t kFlatPlains = 6;
    static constexpr int32_t kDefaultEnemies = 30;
    // The enemies come in this many waves, one every kWaveSeconds of game time.
    static constexpr int32_t kWaves = 5;
    static constexpr float kWaveSeconds = 3.0f;
    // The square the waves enter on: this many cells from the barracks' anchor.
    static constexpr int32_t kEntryDistance = 16;
    // The first turret ring, and the gap between rings and between turrets.
    static constexpr int32_t kFirstRing = 4;
    static constexpr int32_t kRingStep = 3;
    static constexpr int32_t kTurretSpacing = 2;
    // The nuke is launched at the nearest enemy this many seconds in.
    static constexpr float kNukeSeconds = 6.0f;
    static constexpr int32_t kPowerBlock = 70;
    static constexpr float kPowerPerBlock = 5.0f;
    static constexpr int32_t kBarracksGuns = 3;

    // Turret type ids in the order they are placed and reported.
    static const std::vector<int32_t>& turretKinds();
    // Kinds that never attack: they light cells for the others.
    static bool isLamp(int32_t type);
    // The enemy type ids the waves cycle through.
    static const std::vector<int32_t>& enemyKinds();

    // What one turret kind did.
    struct KindCount {
        int32_t placed = 0;
        int32_t shots = 0; // turns in which one of them fired
        int32_t kills = 0;
        int32_t litTurns = 0; // lamps: turns in which one of them lit a cell
    };

    BattleWorld();
    ~BattleWorld();
    BattleWorld(const BattleWorld&) = delete;
    BattleWorld& operator=(const BattleWorld&) = delete;

    // False with `error` set when the world cannot be made as asked.
    bool build(const Setup& setup, std::string& error);
    // No turn at or past this one runs (negative: no limit).
    void setTurnLimit(int32_t turn) { turnLimit = turn; loop.setTurnLimit(turn); }
    // Runs frames until at least one more turn has run (a frame may run
    // two); returns the number of the last, or -1 at the turn limit.
    int32_t runTurn();

    Terrain* getTerrain() const;
    int32_t getTurnsRun() const { return turnsRun; }
    // By turret type id, every kind that was placed (barracks guns included).
    const std::map<int32_t, KindCount>& getCounts() const { return counts; }
    int32_t getSpawned() const { return spawned; }
    // Kills the turrets' targets and attack points do not explain.
    int32_t getOtherKills() const { return otherKills; }

    // The live turrets, in placement order (the barracks guns first).
    std::vector<TurretBlock*> liveTurrets() const;
    // Live enemies and their hit points summed.
    int32_t enemiesAlive(double& hitPoints) const;

private:
    // A turret and what it showed after the last turn.
    struct Placed {
        int32_t objectId = 0;
        int32_t type = 0;
        float attackTimer = 0.0f;
        int32_t roundsLeft = 0;
        Vec3 attackPoint;
    };
    static Placed sample(const TurretBlock& turret);

    bool placeFortress(const Setup& setup, std::string& error);
    bool placeTurret(int32_t type, int32_t x, int32_t z, std::string& error);
    void spawnWave();
    void launchNuke();
    // A Target action of every turret of the type onto the top face of the
    // ground below the cell, as a player's tap.
    void tapGround(int32_t type, int32_t x, int32_t y, int32_t z);
    void onEnemyKilled(Event* event);
    void lookAtTurrets();
    int32_t groundTop(int32_t x, int32_t z) const;

    std::unique_ptr<LoopbackGameNetwork> network;
    std::unique_ptr<Environment> environment;
    std::unique_ptr<Controls> controls;
    TurnLoop loop;
    std::vector<Placed> placed;
    std::map<int32_t, KindCount> counts;
    int32_t enemiesToCome = 0;
    int32_t waveSize = 0;
    int32_t spawned = 0;
    int32_t waves = 0;
    int32_t otherKills = 0;
    int32_t turnsRun = 0;
    int32_t groundY = 0;
    int32_t anchorX = 0, anchorZ = 0;
    bool built = false;
    bool nukeQueued = false;
    bool spotlightAimed = false;
    int32_t turnLimit = -1;
};
