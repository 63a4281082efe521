/*
 * A pad that puts enemies, equipment, turrets or health packs onto the map at a fixed interval.
 * updateTurn counts spawnTimer down and calls spawn, which picks from id lists filtered by the
 * spawn level. For items, spawnedItemId remembers what was placed: the pad waits until that item
 * has left the terrain's list, takes it along when it moves and removes it when it is removed
 * itself. The level comes from a game action or the saved game and passes through setSpawnLevel,
 * which also keeps ring and aura in step. Picks use the synchronised generator, so the number and
 * order of draws are part of the game state.
 */
#include "game/blocks/SpawnBlock.h"

#include <cmath>
#include <string>

#include "game/blocks/BlockFace.h"
#include "game/characters/EnemyPlayer.h"
#include "game/effects/AuraEffect.h"
#include "game/items/TerrainItem.h"
#include "game/multiplayer/LocalPlayer.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SavedGame.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainModel.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/drawables/Model.h"
#include "velmar/engine/drawables/Tube.h"
#include "velmar/engine/math/Random.h"

namespace {

struct PadLook {
    int32_t type;
    const char* modelName;
    uint8_t r, g, b; // the "lights" part
};

constexpr PadLook kPadLooks[] = {
    {SpawnBlock::kPlayerSpawn, "block_player_spawn.vqb2", 202, 255, 250},
    {SpawnBlock::kEnemySpawn, "zizedir_turret_tunnel.vqb2", 255, 255, 255},
    {SpawnBlock::kBotSpawn, "block_equip_spawn.vqb2", 109, 255, 240},
    {SpawnBlock::kEquipmentSpawn, "block_equip_spawn.vqb2", 142, 255, 243},
    {SpawnBlock::kHealthSpawn, "block_equip_spawn.vqb2", 171, 255, 142},
    {SpawnBlock::kTurretSpawn, "block_equip_spawn.vqb2", 255, 233, 119},
};

const PadLook& lookOf(int32_t type)
{
    for (const PadLook& look : kPadLooks)
        if (look.type == type)
            return look;
    // A type without a row gets the first one, so the caller can rely on a valid reference.
    return kPadLooks[0];
}

bool isItemPad(int32_t type)
{
    // A range test on the type ids: an id added between these two would count as an item pad as
    // well.
    return type >= SpawnBlock::kEquipmentSpawn && type <= SpawnBlock::kTurretSpawn;
}

// The enemy, equipment and turret pads; their owner picks the level.
bool hasLevelChoice(int32_t type)
{
    return type == SpawnBlock::kEnemySpawn || type == SpawnBlock::kEquipmentSpawn ||
           type == SpawnBlock::kTurretSpawn;
}

void setPartColor(Model& model, const std::string& part, uint8_t r, uint8_t g, uint8_t b)
{
    model.setPartFlag(part, 0, r);
    model.setPartFlag(part, 1, g);
    model.setPartFlag(part, 2, b);
    model.setPartFlag(part, Model::PartState::kColorSet, 1);
}

bool includesNormal(int32_t level)
{
    return level == SpawnBlock::kLevelNormal || level == SpawnBlock::kLevelAll;
}

bool includesPowerful(int32_t level)
{
    return level == SpawnBlock::kLevelPowerful || level == SpawnBlock::kLevelAll;
}

// Normal ids come first, then powerful ones, and the callers pick by index, so reordering a list
// changes what a given draw yields. With all levels the turret list has 7 + 3 = 10 entries, and
// index 7 is 57. A level outside the three gives an empty list.
std::vector<int32_t> byLevel(int32_t level, std::initializer_list<int32_t> normal,
                             std::initializer_list<int32_t> powerful)
{
    std::vector<int32_t> out;
    if (includesNormal(level))
        out.insert(out.end(), normal);
    if (includesPowerful(level))
        out.insert(out.end(), powerful);
    return out;
}

// The alert for the owner of a pad with a level choice; empty for the others.
const char* levelMessage(int32_t type, int32_t actionType)
{
    // The row must be 0 to 2, as it indexes the tables unchecked; doGameAction lets only the three
    // level actions through.
    const int32_t row = actionType - SpawnBlock::kActionNormal;
    static constexpr const char* kTurrets[] = {
        "This block will spawn normal turrets.",
        "This block will spawn powerful turrets.",
        "This block will spawn both normal and powerful turrets.",
    };
    static constexpr const char* kEquipment[] = {
        "This block will spawn normal equipment.",
        "This block will spawn powerful equipment.",
        "This block will spawn both normal and powerful equipment.",
    };
    static constexpr const char* kEnemies[] = {
        "This block will spawn normal enemies.",
        "This block will spawn powerful enemies.",
        "This block will spawn all types of enemies.",
    };
    switch (type) {
    case SpawnBlock::kTurretSpawn: return kTurrets[row];
    case SpawnBlock::kEquipmentSpawn: return kEquipment[row];
    case SpawnBlock::kEnemySpawn: return kEnemies[row];
    default: return "";
    }
}

} // namespace

// An interval of 0 means that the pad does not spawn by itself; updateTurn returns early for it.
float SpawnBlock::intervalOf(int32_t typeId)
{
    switch (typeId) {
    case kEnemySpawn:
    case kBotSpawn: return 30.0f;
    case kEquipmentSpawn:
    case kHealthSpawn:
    case kTurretSpawn: return 20.0f;
    default: return 0.0f;
    }
}

std::vector<int32_t> SpawnBlock::equipmentCandidates(int32_t level)
{
    return byLevel(level, {201, 202, 203, 205, 208, 214, 215, 217, 218, 219, 220, 221, 222, 223, 225, 227},
                   {226, 207, 209, 210, 216, 228});
}

std::vector<int32_t> SpawnBlock::turretCandidates(int32_t level)
{
    return byLevel(level, {56, 60, 62, 104, 64, 65, 66}, {57, 61, 63});
}

std::vector<int32_t> SpawnBlock::enemyCandidates(int32_t level, bool withRare)
{
    std::vector<int32_t> out = byLevel(level, {5610, 5611, 5617, 5618, 5612, 5613}, {5614, 5615, 5620, 5625});
    // The rare ids join the list on equal terms: with all levels it grows from 10 to 13 entries,
    // each as likely as the next.
    if (withRare && includesPowerful(level))
        out.insert(out.end(), {5627, 5616, 5621});
    return out;
}

SpawnBlock::SpawnBlock(Terrain* world, int32_t typeId) : ActiveBlock(world, typeId), spawnInterval(intervalOf(typeId))
{
    typeWord.kind = BlockKindSpawn;
    visible = false;
    transparent = true;
    height = 6;
    invulnerable = true;
    attackable = false;
    hp = maxHp = 100.0f;
    // Nothing holds on its top or sides.
    for (int32_t i = 0; i < kFaceCount; ++i)
        if (i != FaceBottom)
            faces[i]->attachLevel = 1;
    if (typeId == kPlayerSpawn)
        active = false;
    // Without a terrain the pad stays without a model, which is why setSpawnLevel tests for one.
    if (!terrain)
        return;
    const PadLook& look = lookOf(typeId);
    setModel(new TerrainModel(terrain, look.modelName));
    if (!model)
        return;
    if (typeId == kEnemySpawn)
        model->rotate(0.0f, static_cast<float>(syncedRandomInt(0, 3)) * 90.0f, 0.0f);
    else
        setPartColor(*model, "lights", look.r, look.g, look.b);
}

void SpawnBlock::init()
{
    Block::init();
    if (getTeam() == gameState.localTeam && hasLevelChoice(getTypeId())) {
        getAction(kActionNormal, "L.1");
        getAction(kActionPowerful, "L.2");
        getAction(kActionAll, "All");
    }
    // Applies the present level once more, so that ring and aura are also built for a pad whose
    // level was never changed.
    setSpawnLevel(spawnLevel);
}

void SpawnBlock::releaseRing()
{
    // A child of the model: its release takes it off the model.
    if (spawnRing)
        spawnRing->release(1);
    spawnRing = nullptr;
}

void SpawnBlock::releaseAura()
{
    if (spawnAura)
        spawnAura->release(1);
    spawnAura = nullptr;
}

// May be called repeatedly: ring and aura are created only when missing and released when no
// longer wanted. The level is stored even without a model. It is not checked here, so callers have
// to pass a valid one.
void SpawnBlock::setSpawnLevel(int32_t level)
{
    spawnLevel = level;
    if (!model)
        return;
    const int32_t type = getTypeId();
    const PadLook& look = lookOf(type);
    const bool tinted = isItemPad(type);
    // Pads other than item pads use white, so a powerful enemy pad gets a white aura.
    const uint8_t r = tinted ? look.r : 255, g = tinted ? look.g : 255, b = tinted ? look.b : 255;

    if (tinted) {
        if (!spawnRing) {
            spawnRing = new Tube(4, false, 31.0f, 31.0f, 45.0f, 1.0f);
            spawnRing->setTexture("gradient_alt.png");
            spawnRing->rotate(0.0f, 45.0f, 0.0f);
            spawnRing->alpha = 0.2f;
            spawnRing->setPosition(0.0f, 0.0f, 0.0f);
            model->addChild(spawnRing);
        }
        spawnRing->setColorRGB(r, g, b);
    } else {
        releaseRing();
    }

    if (level == kLevelPowerful) {
        if (!spawnAura) {
            spawnAura = new AuraEffect(1.0f);
            spawnAura->width = 60.0f;
            spawnAura->height = 80.0f;
            spawnAura->depth = 60.0f;
            spawnAura->addAura("aura", 24, r, g, b, 0.65f, 999999.0f, -1.0f, 0.0f);
            spawnAura->setPosition(0.0f, 5.0f, 0.0f);
            spawnAura->start(5.0f);
            model->addChild(spawnAura);
        }
    } else {
        releaseAura();
    }
}

bool SpawnBlock::doGameAction(const TurnActionRecord& action)
{
    const int32_t type = action.actionType;
    if (type < kActionNormal || type > kActionAll)
        return Block::doGameAction(action);
    const std::string text = levelMessage(getTypeId(), type);
    // Only the alert is limited to the owner's device. The level change below runs regardless, as
    // it affects what is spawned.
    if (!text.empty() && getOwner() == getLocalPlayerNumber() && topLayer)
        topLayer->showAlertMessage(text, -1);
    // Relies on actions and levels being numbered in the same order: the second action gives the
    // second level.
    setSpawnLevel(kLevelNormal + (type - kActionNormal));
    return true;
}

// The item is looked up by id each time instead of being kept as a pointer, so one that was taken
// and deleted elsewhere leaves nothing dangling.
TerrainItem* SpawnBlock::findSpawnedItem() const
{
    if (!terrain)
        return nullptr;
    for (TerrainItem* item : terrain->items)
        if (item->objectId == spawnedItemId)
            return item;
    return nullptr;
}

// More than a query: once the remembered item is gone, it also clears spawnedItemId. Enemies are
// not recorded there, so an earlier enemy does not hold up its pad.
bool SpawnBlock::canSpawn()
{
    if (falling || dead || !terrain)
        return false;
    if (spawnedItemId <= 0)
        return true;
    if (findSpawnedItem())
        return false;
    spawnedItemId = -1;
    return true;
}

void SpawnBlock::updateTurn()
{
    // Kept from before the base step to notice when turnTime passes a whole second, as from 4.98
    // to 5.01.
    const float before = turnTime;
    ActiveBlock::updateTurn();
    if (spawnInterval <= 0.0f)
        return;
    // The countdown only runs while the pad is free; looked at once a second.
    if (std::floor(turnTime) != std::floor(before) && !canSpawn())
        spawnTimer = spawnInterval;
    spawnTimer -= frameSeconds;
    if (spawnTimer <= 0.0f) {
        // spawn tests the pad again, because the check above may be almost a second old. The timer
        // restarts even if nothing was spawned, so the next attempt is a full interval away.
        spawn();
        spawnTimer = spawnInterval;
    }
}

// True means that the pad was free, not that something appeared: types without a case and an idle
// opponent also return true.
bool SpawnBlock::spawn()
{
    if (!canSpawn())
        return false;
    switch (getTypeId()) {
    case kEnemySpawn: spawnEnemy(); break;
    case kEquipmentSpawn: spawnItem(TerrainItem::kEquipment, equipmentCandidates(spawnLevel)); break;
    case kTurretSpawn: spawnItem(TerrainItem::kTurret, turretCandidates(spawnLevel)); break;
    // The list is empty because spawnItem ignores it for health packs.
    case kHealthSpawn: spawnItem(TerrainItem::kHealthPack, {}); break;
    default: break;
    }
    return true;
}

void SpawnBlock::spawnEnemy()
{
    // Returns before any draw, so a pad without an active opponent leaves the synchronised
    // sequence untouched.
    if (!opponent || opponent->idle)
        return;
    // The rare draw comes before the pick, and only where powerful enemies may come.
    const bool rare = includesPowerful(spawnLevel) && syncedRandomChance(0.1f);
    const std::vector<int32_t> candidates = enemyCandidates(spawnLevel, rare);
    if (candidates.empty())
        return;
    const int32_t pick = candidates[syncedRandomInt(0, static_cast<int32_t>(candidates.size()) - 1)];
    const Vec3 cell{static_cast<float>(cellX), static_cast<float>(cellY), static_cast<float>(cellZ)};
    opponent->spawnEnemy(pick, 0, cell, opponent->getTargetPosition());
}

void SpawnBlock::spawnItem(int32_t itemKind, const std::vector<int32_t>& candidates)
{
    TerrainItem* item = createTerrainItem(terrain, itemKind);
    if (itemKind != TerrainItem::kHealthPack) {
        item->candidateIds = candidates;
        // The id is stored as a float, which holds whole numbers of this size exactly; -1 stands
        // for no object. An empty list takes no draw.
        item->heldObjectId =
            candidates.empty()
                ? -1.0f
                : static_cast<float>(candidates[syncedRandomInt(0, static_cast<int32_t>(candidates.size()) - 1)]);
    }
    spawnedItemId = item->objectId;
    item->setPosition(center.x, center.y, center.z);
}

void SpawnBlock::translate(float dx, float dy, float dz)
{
    Block::translate(dx, dy, dz);
    // The item is not attached to the pad, so it has to be set to the new centre here. If it is
    // gone, the id is cleared.
    if (spawnedItemId <= 0)
        return;
    if (TerrainItem* item = findSpawnedItem())
        item->setPosition(center.x, center.y, center.z);
    else
        spawnedItemId = -1;
}

void SpawnBlock::onRemovedFromTerrain()
{
    Block::onRemovedFromTerrain();
    if (spawnedItemId < 1)
        return;
    // The search needs the terrain to be still set after the base call; without it no item is
    // found and none is removed.
    TerrainItem* item = findSpawnedItem();
    if (!item)
        return;
    // Off the list now, not at the deferred deletion, so every device drops it
    // in this turn.
    terrain->items.remove(item);
    item->terrain = nullptr;
    item->release(1);
    spawnedItemId = -1;
}

void SpawnBlock::readSaveRecord(const uint8_t* record)
{
    Block::readSaveRecord(record);
    int32_t level = readRecordInt16(record, kLevelOffset);
    // An invalid level is logged and replaced instead of failing the load; a stored 0, for
    // example, becomes 3.
    if (level < kLevelNormal || level > kLevelAll) {
        logError(__FILE__, __func__, __LINE__, "spawn pad level %d in the saved game is not 1-3; using 3", level);
        level = kLevelAll;
    }
    setSpawnLevel(level);
}

void SpawnBlock::writeSaveRecord(uint8_t* record) const
{
    Block::writeSaveRecord(record);
    // Offset and 16-bit width must match readSaveRecord, or saved levels are misread.
    writeRecordInt16(record, kLevelOffset, spawnLevel);
}
