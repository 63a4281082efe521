/*
 * Turns a block type id into a finished block and holds the queue through which blocks are
 * deleted. An id is looked up in a table that says which class and kind belong to it, and
 * construct then makes the object by its own tests on the id. createBlock joins the two, stamps
 * team and owner and runs init last; hasBlockClass goes the same way with a throwaway object. The
 * delete queue is one shared list that fills until deleteQueuedBlocks empties it.
 */
#include "game/blocks/BlockFactory.h"

#include "game/blocks/Block.h"
#include "game/blocks/BombBlock.h"
#include "game/blocks/GunTurrets.h"
#include "game/blocks/BuildingBlock.h"
#include "game/blocks/DoorBlock.h"
#include "game/blocks/FlareBlock.h"
#include "game/blocks/FoodBlock.h"
#include "game/blocks/HydroponicBlock.h"
#include "game/blocks/KillAllBlock.h"
#include "game/blocks/LightBlock.h"
#include "game/blocks/LookoutBlock.h"
#include "game/blocks/LumberBlock.h"
#include "game/blocks/MiningBlock.h"
#include "game/blocks/ICBMTurretBlock.h"
#include "game/blocks/OrbitalLaserTurretBlock.h"
#include "game/blocks/PlantBlock.h"
#include "game/blocks/PowerBlock.h"
#include "game/blocks/PowerGridBlock.h"
#include "game/blocks/SpawnBlock.h"
#include "game/blocks/StorageBlock.h"
#include "game/blocks/TargetLightBlock.h"
#include "game/blocks/TeleporterBlock.h"
#include "game/blocks/TerrainBlock.h"
#include "game/blocks/TerrainResourceBlock.h"
#include "game/blocks/TillerBlock.h"
#include "game/blocks/TurretBlock.h"
#include "game/blocks/VortexTurretBlock.h"
#include "game/blocks/ZipLineBlock.h"
#include "velmar/engine/core/ErrorLog.h"

namespace {

// Both ends belong to the range, so a single id has first equal to last.
struct TypeRange {
    int32_t first;
    int32_t last;
    BlockTypeInfo info;
};

// The table only describes; construct decides on its own which class is made. A new type therefore
// needs both: with a row alone createBlock logs an error and returns null, and with a test in
// construct alone the id is turned away before construct is called. The ranges must not overlap,
// since the first match wins.
constexpr TypeRange kTypeTable[] = {
    {1, 1, {"BuildingBlock", 3, "barracks building block"}},
    {2, 2, {"TerrainBlock", 1, "indestructible natural block"}},
    {3, 3, {"BarracksTurretBlock", 3, "barracks gun"}},
    {4, 4, {"LightBlock", 3, "barracks light"}},
    {5, 7, {"TerrainBlock", 1, "water"}},
    {8, 8, {"TerrainBlock", 1, "ice"}},
    {9, 16, {"TerrainBlock", 1, "natural ground"}},
    {17, 20, {"PlantBlock", 2, "tree trunk"}},
    {21, 23, {"PlantBlock", 2, "tree leaves"}},
    {24, 55, {"BuildingBlock", 4, "building block"}},
    {56, 61, {"TurretBlock", 5, "turret"}},
    {62, 63, {"ArchingTurretBlock", 5, "arching turret"}},
    {64, 64, {"ZapperTurretBlock", 5, "electro orb"}},
    {65, 65, {"FreezeTurretBlock", 5, "freeze gun"}},
    {66, 66, {"FlameThrowerTurretBlock", 5, "flamer"}},
    {67, 67, {"ICBMTurretBlock", 5, "nuke"}},
    {68, 68, {"OrbitalLaserTurretBlock", 5, "orbital laser"}},
    {69, 69, {"VortexTurretBlock", 5, "vortex gun"}},
    {70, 70, {"PowerGridBlock", 6, "power block"}},
    {71, 71, {"PowerBlock", 6, "power booster"}},
    {72, 73, {"MiningBlock", 9, "mine shaft, mining drill"}},
    {74, 74, {"FoodBlock", 7, "farm"}},
    {75, 75, {"LightBlock", 11, "light"}},
    {76, 77, {"TargetLightBlock", 5, "spotlight, target light"}},
    {78, 78, {"FlareBlock", 15, "flare"}},
    {79, 79, {"TeleporterBlock", 15, "teleporter"}},
    {80, 80, {"TerrainResourceBlock", 1, "mineral deposit"}},
    {81, 81, {"LookoutBlock", 15, "motion sensor"}},
    {82, 82, {"StorageBlock", 12, "wooden crate"}},
    {83, 84, {"BuildingBlock", 4, "glass, fence"}},
    {85, 85, {"BombBlock", 13, "explosive crate"}},
    {86, 87, {"DoorBlock", 0, "door, door top"}},
    {88, 89, {"PlantBlock", 2, "bush, grass plant"}},
    {90, 95, {"SpawnBlock", 14, "spawn"}},
    {96, 97, {"ZipLineBlock", 15, "zip line, lift line"}},
    {98, 103, {"PlantBlock", 2, "small plant"}},
    {104, 104, {"ArchingTurretBlock", 5, "nerve gas"}},
    {106, 106, {"KillAllBlock", 15, "kill-all block"}},
    {107, 107, {"LumberBlock", 8, "lumber mill"}},
    {108, 108, {"MiningBlock", 9, "drill variant"}},
    {109, 114, {"PowerBlock", 6, "power source"}},
    {115, 118, {"FoodBlock", 7, "crop"}},
    {119, 119, {"HydroponicBlock", 15, "hydroponic bed"}},
    {120, 121, {"TillerBlock", 15, "tiller, tilled soil"}},
    {122, 122, {"StorageBlock", 12, "large crate"}},
};

// The null class name is the mark that createBlock and hasBlockClass test for.
constexpr BlockTypeInfo kNoBlock{nullptr, 0, "no block"};

// The result is a bare object: team, owner and init are left to the caller. The terrain may be
// null, as it is for the probe in hasBlockClass, so the constructors called here have to cope with
// that.
Block* construct(Terrain* terrain, int32_t typeId)
{
    // 3 and 4 are the barracks' guns and lights, not natural ground.
    if (typeId == 2 || (typeId >= 5 && typeId <= 16))
        return new TerrainBlock(terrain, typeId);
    if ((typeId >= 17 && typeId <= 23) || typeId == 88 || typeId == 89 || (typeId >= 98 && typeId <= 103))
        return new PlantBlock(terrain, typeId);
    if (typeId == 80)
        return new TerrainResourceBlock(terrain, typeId);
    // Glass and fence, 83 and 84, lie outside the main run of 24 to 55 but are of the same class.
    if (typeId == 1 || (typeId >= 24 && typeId <= 55) || typeId == 83 || typeId == 84)
        return new BuildingBlock(terrain, typeId);
    if (typeId == 70)
        return new PowerGridBlock(terrain, typeId);
    if (typeId == 71 || (typeId >= 109 && typeId <= 114))
        return new PowerBlock(terrain, typeId);
    if (typeId == 74 || (typeId >= 115 && typeId <= 118))
        return new FoodBlock(terrain, typeId);
    if (typeId == 119)
        return new HydroponicBlock(terrain, typeId);
    if (typeId == 120 || typeId == 121)
        return new TillerBlock(terrain, typeId);
    // Only the plain turrets stop here; 62 to 69 and 104 belong to other classes and go on to the
    // tests below.
    if (typeId >= 56 && typeId <= 61)
        return new TurretBlock(terrain, typeId);
    if (typeId == ZipLineBlock::kZipLineType || typeId == ZipLineBlock::kLiftType)
        return new ZipLineBlock(terrain, typeId);
    if (typeId == BombBlock::kTntType)
        return new BombBlock(terrain, typeId);
    if (typeId == KillAllBlock::kType)
        return new KillAllBlock(terrain, typeId);
    // This call makes the turret itself, so its result is kept and returned. Null passes the id on
    // to the tests that follow.
    if (Block* turret = createGunTurret(terrain, typeId))
        return turret;
    if (typeId == ICBMTurretBlock::kTypeId)
        return new ICBMTurretBlock(terrain, typeId);
    if (typeId == OrbitalLaserTurretBlock::kTypeId)
        return new OrbitalLaserTurretBlock(terrain, typeId);
    if (typeId == VortexTurretBlock::kTypeId)
        return new VortexTurretBlock(terrain, typeId);
    if (typeId == TargetLightBlock::kSpotlightType || typeId == TargetLightBlock::kTargetLightType)
        return new TargetLightBlock(terrain, typeId);
    if (typeId == DoorBlock::kDoorType || typeId == DoorBlock::kDoorTopType)
        return new DoorBlock(terrain, typeId);
    if (typeId == LightBlock::kLightType || typeId == LightBlock::kBarracksLightType)
        return new LightBlock(terrain, typeId);
    if (typeId == LookoutBlock::kType)
        return new LookoutBlock(terrain, typeId);
    // The test relies on the spawn ids being consecutive, with kPlayerSpawn the lowest and
    // kTurretSpawn the highest.
    if (typeId >= SpawnBlock::kPlayerSpawn && typeId <= SpawnBlock::kTurretSpawn)
        return new SpawnBlock(terrain, typeId);
    if (typeId == FlareBlock::kType)
        return new FlareBlock(terrain, typeId);
    if (typeId == TeleporterBlock::kType)
        return new TeleporterBlock(terrain, typeId);
    if (typeId == MiningBlock::kShaftType || typeId == MiningBlock::kDrillType || typeId == MiningBlock::kDrillVariantType)
        return new MiningBlock(terrain, typeId);
    if (typeId == LumberBlock::kLumberMillType)
        return new LumberBlock(terrain, typeId);
    if (typeId == StorageBlock::kWoodenCrateType || typeId == StorageBlock::kLargeCrateType)
        return new StorageBlock(terrain, typeId);
    // An id that has a table row but ends up here is what createBlock reports as having no class
    // yet.
    return nullptr;
}

} // namespace

// The rows are searched in order, and the reference stays valid for the whole run because the
// table is static. Id 105, for example, falls between the rows for 104 and 106, matches nothing
// and gets kNoBlock.
const BlockTypeInfo& blockTypeInfo(int32_t typeId)
{
    for (const TypeRange& range : kTypeTable)
        if (typeId >= range.first && typeId <= range.last)
            return range.info;
    return kNoBlock;
}

Block* createBlock(Terrain* terrain, int32_t typeId, int32_t team, int32_t owner)
{
    const BlockTypeInfo& info = blockTypeInfo(typeId);
    // Ids without a block leave quietly here, so the error line below appears only for a type the
    // table knows but construct cannot make.
    if (!info.className)
        return nullptr;
    Block* block = construct(terrain, typeId);
    if (!block) {
        logError(__FILE__, __func__, __LINE__, "no block class %s for type %d yet", info.className, typeId);
        return nullptr;
    }
    // Both stamps must be in place before init, which may already depend on whose block it is.
    block->typeWord.team = static_cast<uint8_t>(team);
    block->typeWord.owner = static_cast<uint8_t>(owner);
    block->init();
    return block;
}

// The answer comes from really constructing the block and deleting it again, so it cannot drift
// from what construct does. Each call costs an allocation, which matters if it is asked in a loop.
bool hasBlockClass(int32_t typeId)
{
    if (!blockTypeInfo(typeId).className)
        return false;
    // A detached probe takes no object id and is never initialised.
    Block* probe = construct(nullptr, typeId);
    // Deleting null does nothing, so a failed construct needs no test of its own.
    delete probe;
    return probe != nullptr;
}

// The list is created on the first call and shared by every caller; the reference lets them append
// to it directly.
std::vector<Block*>& blockDeleteQueue()
{
    static std::vector<Block*> queue;
    return queue;
}

void deleteQueuedBlocks()
{
    // A destructor may queue nothing new, but take the list first all the same.
    std::vector<Block*> queued;
    // After the swap the shared queue is empty. A block queued while the loop runs lands there and
    // waits for the next call, and the loop's own list never changes under it.
    queued.swap(blockDeleteQueue());
    // A block must stand in the queue only once, as each entry is deleted.
    for (Block* block : queued)
        delete block;
}
