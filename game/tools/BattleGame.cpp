/*
 * Runs one scripted battle from start to end and prints its outcome as lines of text. run sets the
 * resource root, starts the optional picture, builds a BattleWorld and steps it with runTurn until
 * that returns -1, drawing once on the way. printReport then reads the finished world's counters
 * and game globals such as totalKills and srands, so it has to run while the world still exists. A
 * failed picture start, build, drawing or write puts a message on err and ends with code 1.
 */
#include "game/tools/BattleGame.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/blocks/Barracks.h"
#include "game/blocks/TurretBlock.h"
#include "game/characters/TerrainCharacter.h"
#include "game/tools/BattleWorld.h"
#include "game/tools/WorldPicture.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/Files.h"

namespace {

int64_t roundedDown(double value)
{
    // Floor goes toward minus infinity, unlike a plain cast: 12.9 gives 12, and -0.5 gives -1
    // where the cast alone would give 0.
    return static_cast<int64_t>(std::floor(value));
}

// The fortress and the square the enemies enter on, as the battle stands.
bool drawPicture(const BattleGame::Options& options, WorldPicture& picture, BattleWorld& world, std::string& error)
{
    Terrain& terrain = *world.getTerrain();
    // The region runs from the anchor minus 9 to the anchor plus 9 on x and z. With the barracks
    // gone there is no anchor, and the picture keeps the region it had.
    if (currentBarracks) {
        const Vec3 anchor = currentBarracks->getAnchorCell();
        const int32_t m = BattleGame::kPictureMargin;
        picture.setRegion(static_cast<int32_t>(anchor.x) - m, static_cast<int32_t>(anchor.z) - m,
                          static_cast<int32_t>(anchor.x) + m, static_cast<int32_t>(anchor.z) + m);
    }
    return picture.drawGamePng(terrain, options.picturePath, error);
}

void printReport(const BattleGame::Options& options, BattleWorld& world, FILE* out)
{
    std::fprintf(out, "seed %d\n", options.seed);
    std::fprintf(out, "turns %d\n", world.getTurnsRun());
    // The barracks guns' kind goes first, then the order of turretKinds, not the map's ascending
    // ids: 104 stays between 63 and 64.
    std::vector<int32_t> order{BattleWorld::kBarracksGuns};
    order.insert(order.end(), BattleWorld::turretKinds().begin(), BattleWorld::turretKinds().end());
    for (const int32_t type : order) {
        const auto found = world.getCounts().find(type);
        if (found == world.getCounts().end())
            continue;
        const BattleWorld::KindCount& count = found->second;
        if (BattleWorld::isLamp(type))
            std::fprintf(out, "lamp %d placed %d lit-turns %d\n", type, count.placed, count.litTurns);
        else
            std::fprintf(out, "turret %d placed %d shots %d kills %d\n", type, count.placed, count.shots,
                         count.kills);
    }
    std::fprintf(out, "other-kills %d\n", world.getOtherKills());
    std::fprintf(out, "kills %d\n", totalKills);
    std::fprintf(out, "enemies %d\n", world.getSpawned());
    double enemyHitPoints = 0.0;
    const int32_t alive = world.enemiesAlive(enemyHitPoints);
    std::fprintf(out, "enemies-alive %d\n", alive);
    std::fprintf(out, "enemy-hit-points %" PRId64 "\n", roundedDown(enemyHitPoints));
    double turretHitPoints = 0.0;
    const std::vector<TurretBlock*> turrets = world.liveTurrets();
    for (const TurretBlock* turret : turrets)
        turretHitPoints += static_cast<double>(turret->hp);
    std::fprintf(out, "turrets-standing %d\n", static_cast<int32_t>(turrets.size()));
    std::fprintf(out, "turret-hit-points %" PRId64 "\n", roundedDown(turretHitPoints));
    // -1 stands for a battle that ended without a barracks.
    std::fprintf(out, "barracks-hp %" PRId64 "\n",
                 currentBarracks ? roundedDown(static_cast<double>(currentBarracks->hp)) : -1);
    std::fprintf(out, "srands %d\n", srands);
    std::fprintf(out, "cs %d\n", getSyncChecksum());
}

} // namespace

int BattleGame::run(const Options& options, FILE* out, FILE* err)
{
    std::string error;
    // The game's models hold what its logic reads of them (attachment
    // points): every run loads them as the game does, drawn or not.
    if (!options.resourceDir.empty())
        setResourceRoot(options.resourceDir.back() == '/' ? options.resourceDir : options.resourceDir + "/");
    // Started first and stopped last: meshes and models are made and freed
    // while its context is current.
    WorldPicture picture;
    if (!options.picturePath.empty() && !picture.start(options.resourceDir, kPictureWidth, kPictureHeight, error)) {
        std::fprintf(err, "cindervale-tool: battle: cannot draw headless: %s\n", error.c_str());
        return 1;
    }
    // Declared after picture, so it is destroyed before it on every return below.
    BattleWorld world;
    BattleWorld::Setup setup;
    setup.seed = options.seed;
    if (!world.build(setup, error)) {
        std::fprintf(err, "cindervale-tool: battle: %s\n", error.c_str());
        return 1;
    }
    world.setTurnLimit(options.turns);
    // Mid-fight: half-way through the run.
    const int32_t pictureTurns = options.turns / 2;
    bool drawn = options.picturePath.empty();
    // A frame may run two turns, so the count can step over the half-way mark; >= still catches
    // it. With 900 turns the picture comes at turn 450 or just after.
    while (world.runTurn() >= 0)
        if (!drawn && world.getTurnsRun() >= pictureTurns) {
            drawn = true;
            if (!drawPicture(options, picture, world, error)) {
                std::fprintf(err, "cindervale-tool: battle: %s\n", error.c_str());
                return 1;
            }
        }
    printReport(options, world, out);
    // The fprintf results above go unchecked. Output may still sit in the buffer, so a write error
    // shows up here, in the flush or in the stream's error flag.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err, "cindervale-tool: battle: cannot write the output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
