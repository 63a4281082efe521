/*
 * Builds a flat world with a fortress, sends waves of enemies at it through the game's turn loop,
 * and counts which turret kinds fire and kill. build must succeed before runTurn; it sets up the
 * shared game state, places the fortress and schedules the first wave. runTurn queues the
 * Spotlight and nuke actions, runs frames, and has lookAtTurrets compare the turrets with their
 * last snapshots after each turn. Kill events credit a kind by the turrets' targets or attack
 * points. Turrets are remembered by object id and looked up again at each use, since they can be
 * destroyed in between.
 */
#include "game/tools/BattleWorld.h"
#include "game/tools/ToolWorldTeardown.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/app/Controls.h"
#include "game/app/Environment.h"
#include "game/blocks/Barracks.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFactory.h"
#include "game/blocks/TargetLightBlock.h"
#include "game/blocks/TurretBlock.h"
#include "game/characters/Enemy.h"
#include "game/characters/EnemyPlayer.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/TurnClock.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/world/CVGameActionController.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"

namespace {

// Both ids also occur in turretKinds; tapGround looks for them among the placed turrets.
constexpr int32_t kNuke = 67;
constexpr int32_t kSpotlight = 76;
// How far north of the barracks the Spotlight shines, in cells.
constexpr int32_t kSpotlightReach = 8;
// A kill with no turret aiming at the enemy goes to the turret whose last
// attack point lay nearest, when it lay this close (world units).
constexpr float kAttackPointReach = 250.0f;
// Cells on the square ring `distance` cells around (cx, cz), in a fixed
// order: along the north edge, then east, south and west.
std::vector<std::pair<int32_t, int32_t>> ringCells(int32_t cx, int32_t cz, int32_t distance)
{
    std::vector<std::pair<int32_t, int32_t>> cells;
    const int32_t d = distance;
    // Each side takes 2d cells and leaves its last corner to the next side, so no cell comes twice
    // and the ring has 8d cells: 16 at distance 2, 128 at distance 16. The walk starts at (cx - d,
    // cz - d). Distance 0 gives an empty list.
    for (int32_t i = -d; i < d; ++i)
        cells.emplace_back(cx + i, cz - d);
    for (int32_t i = -d; i < d; ++i)
        cells.emplace_back(cx + d, cz + i);
    for (int32_t i = -d; i < d; ++i)
        cells.emplace_back(cx - i, cz + d);
    for (int32_t i = -d; i < d; ++i)
        cells.emplace_back(cx - d, cz - i);
    return cells;
}

} // namespace

const std::vector<int32_t>& BattleWorld::turretKinds()
{
    // The order decides which kinds a small setup gets: 67 is the 13th entry and 76 the 16th, so a
    // battle with 10 turrets has neither, and the actions meant for them find no turret.
    static const std::vector<int32_t> kinds = {56, 57, 58, 59, 60, 61, 62, 63, 104, 64, 65, 66, 67, 68, 69, 76, 77};
    return kinds;
}

bool BattleWorld::isLamp(int32_t type)
{
    return type == 76 || type == 77;
}

const std::vector<int32_t>& BattleWorld::enemyKinds()
{
    // Melee of four kinds, two shooters and a shielded one.
    static const std::vector<int32_t> kinds = {5610, 5611, 5617, 5612, 5613, 5618, 5620};
    return kinds;
}

BattleWorld::BattleWorld() = default;

BattleWorld::~BattleWorld()
{
    // The loop was given a raw pointer to the network, which this object owns, so it lets go of it
    // before the teardown starts.
    loop.detachNetwork();
    // Pending waves and strikes point into this world.
    TurnClock::get().reset();
    tearDownToolWorld(environment, controls);
}

Terrain* BattleWorld::getTerrain() const
{
    return environment ? environment->terrain : nullptr;
}

int32_t BattleWorld::groundTop(int32_t x, int32_t z) const
{
    const Terrain* terrain = getTerrain();
    // The scan goes down from the top, so the result is the free cell above the highest block,
    // whatever gaps lie below: a highest block at y 5 gives 6. An empty column gives 0. The
    // terrain must exist, as it does once build has made it.
    for (int32_t y = terrain->getSizeY() - 1; y >= 0; --y)
        if (terrain->getBlockAt(x, y, z))
            return y + 1;
    return 0;
}

bool BattleWorld::build(const Setup& setup, std::string& error)
{
    if (built) {
        error = "the battle is already built";
        return false;
    }
    // Set before any work is done, so a build that failed half-way cannot be repeated on this
    // object; another try needs a new BattleWorld.
    built = true;
    // The catalogue's template table, as when the game loads its content.
    rebuildBuildableObjectTemplates();
    // Comes before the terrain is generated and any enemy is created, so that synced random draws
    // from here on follow from the seed.
    seedSyncedRandom(setup.seed);
    network = std::make_unique<LoopbackGameNetwork>(1);
    setGameNetwork(network.get());
    setActionController(new CVGameActionController());
    network->startGame();
    startNewGame(GameModeSurvival);
    resetTurnEngine();
    // The clock is shared, so calls left from an earlier battle are dropped before this one
    // schedules its first wave.
    TurnClock::get().reset();

    controls = std::make_unique<Controls>();
    environment = std::make_unique<Environment>();
    auto* terrain = new Terrain(kWorldSize, kWorldHeight, kWorldSize);
    environment->setTerrain(terrain);
    terrain->generateWorld(kFlatPlains, setup.seed, 6);
    if (!terrain->isBuilt()) {
        error = "the flat world of seed " + std::to_string(setup.seed) + " could not be built";
        return false;
    }
    setGamePhase(GamePhaseWorldReady);
    setGamePhase(GamePhaseBuild);
    if (!placeFortress(setup, error))
        return false;
    // Placing the barracks starts the battle phase; the attack runs, and the
    // script, not the wave planner, sends the enemies.
    setGamePhase(GamePhaseBattle);
    setAttackState(1);
    if (opponent)
        opponent->idle = true;
    gameScreenShown = true;

    enemiesToCome = std::max(setup.enemies, 0);
    // Rounds up, so that kWaves waves are enough: 30 enemies give 6 a wave, 31 give 7 with a last
    // wave of 3. Small numbers take fewer waves: 6 enemies come as 2, 2 and 2.
    waveSize = (enemiesToCome + kWaves - 1) / kWaves;
    if (enemiesToCome > 0)
        turnCalls().schedule(FunctorWrapper(this, &BattleWorld::spawnWave), nullptr, frameSeconds);
    loop.attachNetwork(network.get());
    return true;
}

bool BattleWorld::placeFortress(const Setup& setup, std::string& error)
{
    Terrain* terrain = getTerrain();
    // In the middle of the world, on the ground of its centre column.
    const int32_t x = kWorldSize / 2 - 1, z = kWorldSize / 2 - 1;
    // x and z are both 31, so column (32, 32) sets the ground level for the whole field.
    groundY = groundTop(x + 1, z + 1);
    // The battle field is flat: whatever grows above the ground goes.
    for (int32_t cx = 0; cx < kWorldSize; ++cx)
        for (int32_t cz = 0; cz < kWorldSize; ++cz)
            for (int32_t cy = terrain->getSizeY() - 1; cy >= groundY; --cy)
                if (terrain->getBlockAt(cx, cy, cz))
                    terrain->removeBlockAt(cx, cy, cz);
    // Clearing can lower a column but not fill it, so a mismatch here is a dip below groundY,
    // where something placed at groundY would have no ground under it.
    for (int32_t cx = 0; cx < kWorldSize; ++cx)
        for (int32_t cz = 0; cz < kWorldSize; ++cz)
            if (groundTop(cx, cz) != groundY) {
                error = "the world of seed " + std::to_string(setup.seed) + " is not flat at column " +
                        std::to_string(cx) + ", " + std::to_string(cz);
                return false;
            }

    auto* barracks = new Barracks(terrain);
    if (!terrain->placeStructureAt(barracks, x, groundY, z, true)) {
        // The structure never owns its unplaced blocks.
        barracks->destroyWithBlocks();
        error = "the barracks does not fit at cell " + std::to_string(x) + ", " + std::to_string(groundY) + ", " +
                std::to_string(z);
        return false;
    }
    barracks->stopPulse();
    environment->barracks = barracks;
    currentBarracks = barracks;
    const Vec3 anchor = barracks->getAnchorCell();
    anchorX = static_cast<int32_t>(anchor.x);
    anchorZ = static_cast<int32_t>(anchor.z);

    // The barracks' own guns count as a kind of their own.
    for (int32_t cx = x; cx < x + barracks->sizeX; ++cx)
        for (int32_t cy = groundY; cy < groundY + barracks->sizeY; ++cy)
            for (int32_t cz = z; cz < z + barracks->sizeZ; ++cz)
                if (auto* gun = dynamic_cast<TurretBlock*>(terrain->getBlockAt(cx, cy, cz))) {
                    // The guns join placed before the ring turrets do, which also lets them win
                    // ties in onEnemyKilled.
                    placed.push_back(sample(*gun));
                    ++counts[gun->getTypeId()].placed;
                }

    const std::vector<int32_t>& kinds = turretKinds();
    const int32_t turrets = setup.turrets > 0 ? setup.turrets : static_cast<int32_t>(kinds.size());
    // Power for every turret, from the ring just outside the barracks.
    const int32_t powerBlocks = static_cast<int32_t>(std::ceil(static_cast<float>(turrets) / kPowerPerBlock));
    const auto powerRing = ringCells(anchorX, anchorZ, 2);
    // Every second cell of the 16 on this ring is used, which makes 8 slots. The default 17
    // turrets need ceil(17 / 5) = 4 power blocks; 40 turrets fill the 8 slots, and 41 are refused.
    const int32_t powerSlots = static_cast<int32_t>(powerRing.size()) / kTurretSpacing;
    if (powerBlocks > powerSlots) {
        error = std::to_string(turrets) + " turrets need more power blocks than fit around the barracks";
        return false;
    }
    for (int32_t i = 0; i < powerBlocks; ++i) {
        const auto [px, pz] = powerRing[static_cast<size_t>(i * kTurretSpacing)];
        if (!terrain->createBlockAt(kPowerBlock, px, groundY, pz, gameState.localTeam, 1)) {
            error = "no power block could be placed at cell " + std::to_string(px) + ", " + std::to_string(groundY) +
                    ", " + std::to_string(pz);
            return false;
        }
    }

    int32_t next = 0;
    // Ring 4 has 32 cells and takes 16 turrets, so of the default 17 the last one, kind 77, starts
    // ring 7. next runs on across rings, and the kinds repeat from the 18th turret on. The rings
    // have to stay inside the entry square at distance 16.
    for (int32_t ring = kFirstRing; next < turrets; ring += kRingStep) {
        if (ring >= kEntryDistance - 1) {
            error = std::to_string(turrets) + " turrets do not fit between the barracks and the enemies' entry";
            return false;
        }
        const auto cells = ringCells(anchorX, anchorZ, ring);
        for (size_t i = 0; i < cells.size() && next < turrets; i += kTurretSpacing, ++next)
            if (!placeTurret(kinds[static_cast<size_t>(next) % kinds.size()], cells[i].first, cells[i].second, error))
                return false;
    }
    return true;
}

bool BattleWorld::placeTurret(int32_t type, int32_t x, int32_t z, std::string& error)
{
    Block* block = getTerrain()->createBlockAt(type, x, groundY, z, gameState.localTeam, 1);
    // The cast gives null both when no block was made and when the block is of another class; the
    // message tells the two apart by block.
    auto* turret = dynamic_cast<TurretBlock*>(block);
    if (!turret) {
        error = "turret type " + std::to_string(type) + " could not be placed at cell " + std::to_string(x) + ", " +
                std::to_string(groundY) + ", " + std::to_string(z) +
                (block ? " (the block factory made no turret of it)" : "");
        return false;
    }
    // It stands on the ground block's top face.
    turret->setMountFace(0);
    placed.push_back(sample(*turret));
    ++counts[type].placed;
    return true;
}

void BattleWorld::spawnWave()
{
    Terrain* terrain = getTerrain();
    const auto cells = ringCells(anchorX, anchorZ, kEntryDistance);
    const std::vector<int32_t>& kinds = enemyKinds();
    const int32_t count = std::min(waveSize, enemiesToCome);
    // Spread evenly round the square, each wave a little further round.
    const size_t shift = static_cast<size_t>(waves) * 5;
    for (int32_t i = 0; i < count; ++i) {
        // With 128 cells and 6 enemies the steps are 0, 21, 42, 64, 85 and 106; the second wave
        // adds a shift of 5 and starts at 5, 26, 47. The remainder wraps positions past the end of
        // the ring. count cannot be 0 here, since the loop body would not run.
        const auto [x, z] = cells[(shift + static_cast<size_t>(i) * cells.size() / static_cast<size_t>(count)) %
                                  cells.size()];
        // spawned runs on across waves, and the kinds with it: at 6 a wave, the second wave begins
        // with the seventh kind, 5620.
        Enemy* enemy = createEnemy(terrain, kinds[static_cast<size_t>(spawned) % kinds.size()]);
        // Without a barracks there is no cell to head for, and -1 on each axis lies outside the
        // world.
        enemy->commandCell = currentBarracks ? currentBarracks->getAnchorCell() : Vec3{-1.0f, -1.0f, -1.0f};
        enemy->commandFace = -1;
        terrain->placeCharacterAt(enemy, x, groundY, z);
        terrain->addChild(enemy);
        enemy->addEventListener(TerrainCharacter::kKilledEvent, FunctorWrapper(this, &BattleWorld::onEnemyKilled));
        ++spawned;
    }
    enemiesToCome -= count;
    ++waves;
    // Each wave schedules the next, so at most one is pending, and the chain ends once no enemies
    // are left to come.
    if (enemiesToCome > 0)
        turnCalls().schedule(FunctorWrapper(this, &BattleWorld::spawnWave), nullptr,
                             TurnClock::repeatDelay(kWaveSeconds));
}

void BattleWorld::onEnemyKilled(Event* event)
{
    auto* enemy = static_cast<TerrainCharacter*>(event->target);
    // The turret aiming at it that fired last; else the one whose last attack
    // landed nearest to it.
    const Placed* best = nullptr;
    float bestTimer = std::numeric_limits<float>::max();
    for (const Placed& p : placed) {
        TurretBlock* turret = TurretBlock::findLive(p.objectId);
        // The timer counts up from the last shot, so the smallest value belongs to the latest
        // shooter. The strict comparison leaves a tie with the turret placed first.
        if (turret && turret->target == enemy && turret->attackTimer < bestTimer) {
            best = &p;
            bestTimer = turret->attackTimer;
        }
    }
    if (!best) {
        const Vec3 at = enemy->getCenterPosition();
        float bestDistance = kAttackPointReach;
        for (const Placed& p : placed) {
            TurretBlock* turret = TurretBlock::findLive(p.objectId);
            // A kind that has not fired yet has no attack point worth comparing. shots is the
            // count of the whole kind, and lookAtTurrets brings it up to date when a turn is done.
            if (!turret || counts[p.type].shots == 0)
                continue;
            const Vec3& p0 = turret->lastAttackPoint;
            const float distance = std::hypot(p0.x - at.x, p0.y - at.y, p0.z - at.z);
            if (distance < bestDistance) {
                best = &p;
                bestDistance = distance;
            }
        }
    }
    if (best)
        ++counts[best->type].kills;
    else
        ++otherKills;
}

void BattleWorld::launchNuke()
{
    // The player taps the ground under the enemy nearest the barracks.
    const TerrainCharacter* aim = nullptr;
    float nearest = std::numeric_limits<float>::max();
    for (TerrainCharacter* character : getTerrain()->characters) {
        if (character->dead || character->isReleased() || !dynamic_cast<Enemy*>(character))
            continue;
        const Vec3 cell = character->getCellPosition();
        // Measured on the ground plane; height does not count.
        const float d = std::hypot(cell.x - static_cast<float>(anchorX), cell.z - static_cast<float>(anchorZ));
        if (d < nearest) {
            nearest = d;
            aim = character;
        }
    }
    // With no living enemy nothing is queued, and runTurn does not ask again, because nukeQueued
    // is already set.
    if (aim) {
        const Vec3 cell = aim->getCellPosition();
        tapGround(kNuke, static_cast<int32_t>(cell.x), static_cast<int32_t>(cell.y), static_cast<int32_t>(cell.z));
    }
}

void BattleWorld::tapGround(int32_t type, int32_t x, int32_t y, int32_t z)
{
    // Blasts may have dug the ground there.
    const Block* ground = getTerrain()->findBlockBelow(x, y, z);
    if (!ground)
        return;
    const Vec3 groundCell = ground->getCell();
    // Each live turret of the type gets an action of its own, aimed at the same ground block.
    for (const Placed& p : placed) {
        TurretBlock* turret = p.type == type ? TurretBlock::findLive(p.objectId) : nullptr;
        if (!turret)
            continue;
        TurnActionRecord* record = queueTurnActionWithIds(ActionTarget, true, ActionObjectBlock, turret->objectId);
        if (!record)
            continue;
        const Vec3 at = turret->getCell();
        // Cells are stored as one byte per axis, which holds 0 to 255; the world's 64 by 24 by 64
        // cells fit.
        record->ownerCell[0] = static_cast<uint8_t>(at.x);
        record->ownerCell[1] = static_cast<uint8_t>(at.y);
        record->ownerCell[2] = static_cast<uint8_t>(at.z);
        // The top face of the ground block.
        record->targetKind = ActionObjectFaceTop;
        record->targetId = ground->objectId;
        record->targetCell[0] = static_cast<uint8_t>(groundCell.x);
        record->targetCell[1] = static_cast<uint8_t>(groundCell.y);
        record->targetCell[2] = static_cast<uint8_t>(groundCell.z);
    }
}

BattleWorld::Placed BattleWorld::sample(const TurretBlock& turret)
{
    // The values go by position into the fields of Placed, so both orders must change together.
    return {turret.objectId, turret.getTypeId(), turret.attackTimer, turret.roundsLeft, turret.lastAttackPoint};
}

void BattleWorld::lookAtTurrets()
{
    // These collect kinds, not turrets: three turrets of one kind firing in the same turn add 1 to
    // its shots.
    std::map<int32_t, bool> fired, lit;
    for (Placed& p : placed) {
        TurretBlock* turret = TurretBlock::findLive(p.objectId);
        if (!turret)
            continue;
        // A shot restarts the timer that counts up from the last one, or
        // takes a round, or lands somewhere new (a group's beams restart no
        // timer of their own).
        const Placed now = sample(*turret);
        const Vec3& a = now.attackPoint;
        const Vec3& b = p.attackPoint;
        // A timer that goes from 1.5 to 0.1 means a shot. The old snapshot is replaced after this
        // test, so the next turn is compared with this one.
        if (now.attackTimer < p.attackTimer || now.roundsLeft < p.roundsLeft || a.x != b.x || a.y != b.y ||
            a.z != b.z)
            fired[p.type] = true;
        p = now;
        // A negative litPoint.x means that the lamp lights nothing.
        if (auto* lamp = dynamic_cast<TargetLightBlock*>(turret); lamp && lamp->litPoint.x >= 0.0f)
            lit[p.type] = true;
    }
    for (const auto& [type, yes] : fired)
        counts[type].shots += yes ? 1 : 0;
    for (const auto& [type, yes] : lit)
        counts[type].litTurns += yes ? 1 : 0;
}

int32_t BattleWorld::runTurn()
{
    const int32_t nukeTurn = static_cast<int32_t>(kNukeSeconds * framesPerSecond);
    const int32_t before = turnsRun;
    int32_t turn = -1;
    // Runs per turn rather than per frame: when a frame runs two turns, one comparison at its end
    // would merge their shots into one.
    loop.onTurnDone = [&](int32_t done) {
        ++turnsRun;
        turn = done;
        lookAtTurrets();
    };
    // Frames that run no turn are repeated. At the limit the loop is left, and turn is still -1 if
    // no turn was done, which tells the caller to stop.
    while (turnsRun == before && (turnLimit < 0 || getPendingTurn() < turnLimit)) {
        if (!spotlightAimed) {
            // The Spotlight shines on the northern approach from the start.
            spotlightAimed = true;
            tapGround(kSpotlight, anchorX, groundY, anchorZ - kSpotlightReach);
        }
        // The flag makes this a single launch, and >= copes with a turn number that jumps past
        // nukeTurn. Like the Spotlight's tap, it is queued before the frame runs.
        if (getLocalTurn() >= nukeTurn && !nukeQueued) {
            nukeQueued = true;
            launchNuke();
        }
        // What the game's world layer does every frame: each model takes its
        // light from the terrain (a turret only sees lit characters).
        for (TerrainCharacter* character : getTerrain()->characters)
            character->updateLightLevel();
        loop.runFrame();
        network->sendOutgoing();
    }
    // The handler refers to the local turn, which ends with this call, so it must not stay set.
    loop.onTurnDone = nullptr;
    return turn;
}

std::vector<TurretBlock*> BattleWorld::liveTurrets() const
{
    std::vector<TurretBlock*> live;
    // The pointers are good for the moment: a later turn may destroy a turret, so fetch the list
    // again after runTurn.
    for (const Placed& p : placed)
        if (TurretBlock* turret = TurretBlock::findLive(p.objectId))
            live.push_back(turret);
    return live;
}

int32_t BattleWorld::enemiesAlive(double& hitPoints) const
{
    int32_t alive = 0;
    // Starts from 0, so whatever the caller passed in does not enter the sum.
    hitPoints = 0.0;
    for (const TerrainCharacter* character : getTerrain()->characters)
        if (dynamic_cast<const Enemy*>(character) && !character->dead && !character->isReleased()) {
            ++alive;
            hitPoints += static_cast<double>(character->hp);
        }
    return alive;
}
