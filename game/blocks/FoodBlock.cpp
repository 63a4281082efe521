/*
 * Grows food on the terrain and lets characters eat it. A single value, growth from 0 to 1, drives
 * everything: updateTurn raises it with light and power, scaleModel shows it as the size of the
 * model, eating turns it into hit points, and the save record stores it. Growth can also be moved
 * by a tween that writes straight into the field, so code that resets it must stop the tween as
 * well. A farm gets its crop and model only once it is placed, while the planted crops get their
 * model in the constructor.
 */
#include "game/blocks/FoodBlock.h"

#include <algorithm>
#include <initializer_list>

#include "game/blocks/BlockPower.h"
#include "game/blocks/BlockSetup.h"
#include "game/characters/TerrainCharacter.h"
#include "game/items/BuildableObjectModification.h"
#include "game/items/TurnClock.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SavedGame.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainModel.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/MathHelpers.h"

namespace {

constexpr int32_t kFarm = 74;
constexpr int32_t kWheat = 115;
constexpr int32_t kRice = 116;
constexpr int32_t kBerryTree = 117;
constexpr int32_t kTree = 118;
constexpr int32_t kHydroponicBed = 119;
constexpr int32_t kTilledSoil = 121;
constexpr float kRiceSink = 10.0f;
constexpr float kBerryTreeScale = 0.75f;
constexpr float kSmallestScale = 0.1f;
constexpr int32_t kEaseInOut = 3;

const char* const kWheatModel = "farm_wheat.vqb2";
const char* const kRiceModel = "farm_rice.vqb2";
const char* const kBerryTreeModel = "farm_berrytree.vqb2";

bool isWater(int32_t type)
{
    return type >= 5 && type <= 7;
}

// A null block matches no type, so the result of a cell lookup can be passed in unchecked.
bool isType(const Block* block, std::initializer_list<int32_t> types)
{
    return block && std::find(types.begin(), types.end(), block->getTypeId()) != types.end();
}

} // namespace

FoodBlock::FoodBlock(Terrain* world, int32_t typeId) : ActiveBlock(world, typeId)
{
    typeWord.kind = BlockKindFarm;
    transparent = true;
    visible = false;
    passable = true;
    growthTime = kGrowthTime;
    setUpperAttachLevels(*this, 0);
    const char* modelName = nullptr;
    switch (typeId) {
    case kFarm:
        setHitPoints(*this, 20.0f);
        waterPlacement = 2;
        break;
    case kWheat:
        setHitPoints(*this, 20.0f);
        modelName = kWheatModel;
        break;
    case kRice:
        setHitPoints(*this, 5.0f);
        waterPlacement = 2;
        modelName = kRiceModel;
        break;
    case kBerryTree:
        setHitPoints(*this, 5.0f);
        modelName = kBerryTreeModel;
        break;
    case kTree:
        setHitPoints(*this, 20.0f);
        modelName = "tree.vqb2";
        break;
    default:
        break;
    }
    // Planted crops keep their full width and only rise, while a farm's crop grows in all three
    // directions; scaleModel reads this flag.
    if (typeId != kFarm)
        scalesHeightOnly = true;
    if (modelName)
        setModel(new TerrainModel(terrain, modelName));
}

FoodBlock::~FoodBlock()
{
    // The tween writes into this block: it must not outlive it.
    turnTweens().stopAnimationsOfField(nullptr, &growth, true);
}

void FoodBlock::init()
{
    Block::init();
    if (getTeam() == gameState.localTeam)
        getAction(kEatAction, "Eat");
}

void FoodBlock::onAddedToTerrain()
{
    Block::onAddedToTerrain();
    // A farm that already has a model keeps its crop when it is added again.
    if (getTypeId() == kFarm && !model)
        chooseCrop();
}

// Depends on the block's place in the world, both for the ground below and for corner.y, so it
// runs after the base class has handled the adding and not in the constructor.
void FoodBlock::chooseCrop()
{
    const Block* below = getBlockBelow();
    // Beds and tilled soil (17 and above) carry no crop of their own.
    if (!below || below->getTypeId() > 16)
        return;
    const int32_t ground = below->getTypeId();
    float sink = 0.0f;
    const char* modelName = nullptr;
    if (isType(below, {10, 12, 14, 15, 16})) {
        cropKind = Wheat;
        modelName = kWheatModel;
    } else if (isWater(ground)) {
        cropKind = Rice;
        modelName = kRiceModel;
        sink = kRiceSink;
    } else if (isType(below, {9, 11, 13})) {
        cropKind = BerryTree;
        modelName = kBerryTreeModel;
    } else {
        return; // ice and the types below water grow nothing
    }
    setModel(new TerrainModel(terrain, modelName));
    if (model)
        model->setPosition(model->x, corner.y - sink, model->z);
}

void FoodBlock::applyObjectStats()
{
    ActiveBlock::applyObjectStats();
    const BuildableObjectModification* totals = appliedModifications(*this);
    if (!totals)
        return;
    // A factor of 0.25 turns 240 into 180. A factor of 1 gives 0, which updateTurn handles as
    // ripening at once.
    if (totals->growthFactor > 0.0f)
        growthTime *= 1.0f - totals->growthFactor;
    if (totals->nourishmentBonus > 0)
        nourishment += totals->nourishmentBonus;
}

bool FoodBlock::canBeAddedAt(int32_t x, int32_t y, int32_t z)
{
    const Block* below = terrain ? terrain->getBlockAt(x, y - 1, z) : nullptr;
    // Beds and tilled soil take every food type, whatever the rules below say.
    if (isType(below, {kHydroponicBed, kTilledSoil}))
        return true;
    switch (getTypeId()) {
    case kFarm:
        // These are the grounds for which chooseCrop has a crop, water 5-7 and soil 9-16; keep the
        // two in step, or a farm could be placed where nothing grows.
        return below && (isWater(below->getTypeId()) || (below->getTypeId() >= 9 && below->getTypeId() <= 16));
    case kWheat:
    case kBerryTree:
        return isType(below, {9, 10, 11, 13, 14});
    case kRice: {
        // Rice looks at the cell it will fill, not the one below: that cell must hold water now.
        const Block* here = terrain ? terrain->getBlockAt(x, y, z) : nullptr;
        return here && isWater(here->getTypeId());
    }
    default:
        return true;
    }
}

void FoodBlock::clearGrowth()
{
    // The tween has to stop first, or its next step would write over the zero.
    turnTweens().stopAnimationsOfField(nullptr, &growth, true);
    growth = 0.0f;
}

GameCurrencyAmount* FoodBlock::takeProducedItem()
{
    clearGrowth();
    return Block::takeProducedItem();
}

bool FoodBlock::doGameAction(const TurnActionRecord& action)
{
    if (action.actionType != kEatAction)
        return Block::doGameAction(action);
    // The action controller resolves the eater the same way: the terrain's
    // character of the record's target id, alive.
    TerrainCharacter* eater = terrain ? terrain->getCharacterById(action.targetId) : nullptr;
    if (!eater || eater->dead)
        return false;
    // Refused before the crop is touched, so a healthy character doesn't use it up.
    if (eater->hp >= eater->maxHp) {
        alertActingPlayer(action, "You don't need to eat any food - you are already are at full health.");
        return false;
    }
    // Unripe food can be eaten for less: growth 0.3 with nourishment 100 heals 30. The heal must
    // come before clearGrowth, which sets growth to 0.
    eater->heal(growth * static_cast<float>(nourishment));
    clearGrowth();
    return Block::doGameAction(action);
}

void FoodBlock::updateTurn()
{
    ActiveBlock::updateTurn();
    // Food can't hang in the air: once the block under it is gone it destroys itself, and nothing
    // more may be done with it this turn.
    if (!getBlockBelow()) {
        destroy();
        return;
    }
    // A farm that draws power grows only while its grid gives it all it needs.
    if (powerObject && !powerObject->isPowered())
        return;
    // A waiting produced item halts growth until it is taken, and takeProducedItem then starts the
    // crop again from 0.
    if (gameState.foodGrows && !producedItem && growth < 1.0f) {
        if (growthTime > 0.0f) {
            const int32_t light = terrain->getLightLevel(cellX, cellY, cellZ);
            // Light 0 gives a rate of 0.1 and light 1 or more gives the full 1.0. With a
            // growthTime of 240 and framesPerSecond updates a second, a lit crop ripens in 240
            // seconds and a dark one in 2400.
            growth += (1.0f / growthTime) / framesPerSecond * std::min(static_cast<float>(light) + 0.1f, 1.0f);
        } else {
            // Growth modifications that take away the whole growing time ripen
            // the crop at once rather than dividing by nothing.
            growth = 1.0f;
        }
    }
    scaleModel();
    // The last step can overshoot, and healing multiplies by growth, so it is cut back to exactly
    // 1.
    if (!producedItem && growth >= 1.0f)
        growth = 1.0f;
}

void FoodBlock::scaleModel()
{
    if (!model)
        return;
    // The lower limit keeps a fresh crop from shrinking to nothing. At growth 0.5 a farm's berry
    // tree gets 0.5 * 0.75 = 0.375 on each axis.
    const float s = std::max(growth, kSmallestScale);
    if (scalesHeightOnly) {
        model->setScale(1.0f, s, 1.0f);
        return;
    }
    const float all = cropKind == BerryTree ? s * kBerryTreeScale : s;
    model->setScale(all, all, all);
}

// Counts from the growth at the moment of the call, not from the target of a tween still running.
// Adding 0.5 to 0.8 ends at 1, because setGrowth clamps.
void FoodBlock::addGrowth(float amount, float seconds)
{
    setGrowth(growth + amount, seconds);
}

void FoodBlock::setGrowth(float value, float seconds)
{
    const float target = std::clamp(value, 0.0f, 1.0f);
    turnTweens().tweenFloat(nullptr, kEaseInOut, &growth, true, seconds, target, 0.0f);
}

float FoodBlock::getGrowth() const
{
    return growth;
}

int32_t FoodBlock::growthToRecord(float value)
{
    // Truncation loses the part below a hundredth: 0.757 is stored as 75 and comes back as 0.75.
    return truncateToInt32(value * 100.0f);
}

float FoodBlock::growthFromRecord(int32_t stored)
{
    return static_cast<float>(std::clamp(stored, 0, 100)) / 100.0f;
}

void FoodBlock::readSaveRecord(const uint8_t* record)
{
    ActiveBlock::readSaveRecord(record);
    growth = growthFromRecord(readRecordInt16(record, savedgame::kRecordClassValuesOffset));
}

void FoodBlock::writeSaveRecord(uint8_t* record) const
{
    ActiveBlock::writeSaveRecord(record);
    writeRecordInt16(record, savedgame::kRecordClassValuesOffset, growthToRecord(growth));
}
