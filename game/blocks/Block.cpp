/*
 * Gives blocks their default behaviour, and ActiveBlock a turn clock with regeneration on top. A
 * block owns its faces and actions; terrain, chunk and structure are links to objects it doesn't
 * own. Damage, healing and destruction first ask whether the structure pools hit points and, if
 * so, pass to the structure. Removal has two stages: markForDeletion(true) strips the block and
 * queues it, markForDeletion(false) takes it off the queue and frees it. Commands arrive as turn
 * records in doGameAction(), which changes hit points, paint, level or the produced item and
 * settles the cost with the acting player.
 */
#include "game/blocks/Block.h"

#include <algorithm>
#include <cmath>

#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockFaceAddOn.h"
#include "game/blocks/BlockFactory.h"
#include "game/blocks/BlockPower.h"
#include "game/blocks/BlockSetup.h"
#include "game/blocks/BlockStructure.h"
#include "game/blocks/PowerGrid.h"
#include "game/characters/TerrainCharacter.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/BuildableObjectModification.h"
#include "game/items/GameWeapon.h"
#include "game/items/IUpgradable.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/CVGameAction.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/MathHelpers.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/services/IGameNetwork.h"

namespace {

// Drops the fraction and then limits the value: 127.9 gives 127, 300 gives 255 and -5 gives 0.
uint8_t colorByte(float value)
{
    return static_cast<uint8_t>(std::clamp(truncateToInt32(value), 0, 255));
}

// Only participants that draw or give power change the grid.
bool changesGrid(const BlockPower* power)
{
    return power && (power->getNeed() != 0.0f || power->getSupply() != 0.0f);
}

} // namespace

// A block made without a world gets id -1 and uses up no object id. The type id is stored in one
// byte, so it must fit 0 to 255. All faces exist from here until the destructor, which is why the
// loops over them test no pointer.
Block::Block(Terrain* world, int32_t typeId)
    : terrain(world), objectId(world ? nextObjectId() : -1)
{
    typeWord.typeId = static_cast<uint8_t>(typeId);
    for (int32_t i = 0; i < kFaceCount; ++i)
        faces[i] = new BlockFace(this, static_cast<uint8_t>(i));
}

Block::~Block()
{
    // Leaves the structure first, while the block is still whole: removeBlock() is where an owner
    // such as Barracks drops its pointers to this block and its model.
    if (structure)
        structure->removeBlock(this);
    if (weapon)
        weapon->release(1);
    if (producedItem)
        producedItem->release(1);
    for (GameAction*& action : actions) {
        delete action;
        action = nullptr;
    }
    for (BlockFace*& face : faces) {
        delete face;
        face = nullptr;
    }
    // A block freed through markForDeletion() has been through this call and releaseModel()
    // before, so both must accept a second call.
    BlockPower::detachAndRelease(powerObject);
    releaseModel();
}

// ---- hit points -------------------------------------------------------------

bool Block::takeDamage(int32_t damageType, float amount, float piercing)
{
    // Blocks of the bottom layer, cell y 0, take no damage at all, whatever structure they belong
    // to.
    if (placeholder || cellY == 0)
        return false;
    // The armour factor counts as at least 0.1, so armour alone can't cancel a hit: 40 at factor 0
    // becomes 4, and a damage bonus of 2 makes it 6. A negative bonus can bring it down to 0,
    // which is reported as no hit. The structure gets piercing 0, as the armour has been dealt
    // with here.
    if (sharesStructureHitPoints()) {
        // The structure takes the hit, armoured by this block.
        const float hit = std::max(amount * std::max(armorFactor, 0.1f) + damageBonus, 0.0f);
        if (hit == 0.0f)
            return false;
        return structure->takeDamage(damageType, hit, 0.0f);
    }
    return BlockDestructable::takeDamage(damageType, amount, piercing);
}

void Block::heal(float amount)
{
    if (sharesStructureHitPoints())
        structure->heal(amount);
    else
        BlockDestructable::heal(amount);
}

// A block of a pooled structure that is still alive doesn't die alone: it brings down the whole
// structure. Once that structure is dead, the block goes on to end itself, so blocks destroyed in
// the course of its death don't call kill() again. A block of a structure without a pool leaves it
// first and dies by itself.
void Block::destroy()
{
    if (dead || placeholder)
        return;
    if (structure) {
        if (structure->sharesHitPoints && !structure->dead) {
            // The structure ends its blocks.
            structure->kill();
            return;
        }
        if (!structure->sharesHitPoints)
            structure->removeBlock(this);
    }
    BlockDestructable::destroy();
    if (terrain)
        terrain->removeBlock(this);
}

bool Block::sharesStructureHitPoints() const
{
    return structure && structure->sharesHitPoints;
}

// Takes the block out of the world without destroy()'s steps: no structure is killed or left here.
void Block::removeFromTerrain()
{
    if (!markedForDeletion && terrain)
        terrain->removeBlock(this);
}

// The structure member isn't written here; joining and leaving go through the structure's own
// addBlock() and removeBlock(). A block that already has a structure ignores a new one, so moving
// it needs a call with null first.
void Block::setStructure(BlockStructure* newStructure)
{
    if (placeholder)
        return;
    if (!newStructure) {
        if (structure)
            structure->removeBlock(this);
    } else if (!structure) {
        newStructure->addBlock(this);
    }
}

bool Block::takeDamageAt(int32_t, float amount, float x, float y, float z)
{
    if (placeholder)
        return false;
    // A negative x means that no hit point is given, and face add-ons are then left out. Otherwise
    // the add-on of the chosen face changes the amount: 20 with addend -5 and factor 0.5 becomes
    // 7.5, and never less than 0.
    if (x >= 0.0f) {
        const BlockFace* face = getFaceNearestPoint(x, y, z);
        if (face && face->addOn)
            amount = std::max((amount + face->addOn->damageAddend) * face->addOn->damageFactor, 0.0f);
    }
    return takeDamage(getTypeId(), amount, 0.0f);
}

// ---- construction and lifetime ----------------------------------------------

void Block::init()
{
    // Settled before the repair action below, which an invulnerable block doesn't get.
    if (!gameState.destructibleTerrain && getTeam() == 0)
        invulnerable = true;
    // Only the local team's blocks get bonuses and the repair action here, and the bonuses are
    // skipped while a network game is running.
    if (getTeam() == gameState.localTeam) {
        if (!currentGameNetwork || !currentGameNetwork->isInGame())
            applyObjectStats();
        if (!invulnerable && gameState.destructibleTerrain)
            getAction(ActionRepair, "");
    }
}

// Raises current and maximum hit points by the same bonus, so a full block stays full. It adds to
// the present values, so calling it twice would count the bonus twice.
void Block::applyObjectStats()
{
    const BuildableObjectModification* totals = appliedModifications(*this);
    if (!totals)
        return;
    hp += static_cast<float>(totals->hpBonus);
    maxHp += static_cast<float>(totals->hpBonus);
    // A self-powered block no longer draws from the grid.
    if (totals->powerSource != 0 && powerObject)
        powerObject->setNeed(0.0f);
}

bool Block::hasFaceAddOns()
{
    return anyFaceHasAddOn();
}

// With queue set, the block is cut off from the world but its memory stays valid; asking again
// does nothing. Without it, the block deletes itself, so the caller must not use it afterwards. A
// queued block goes through the stripping steps a second time on that final call.
void Block::markForDeletion(bool queue)
{
    if (markedForDeletion && queue)
        return;
    if (queue)
        blockDeleteQueue().push_back(this);
    markedForDeletion = true;
    releaseModel();
    for (BlockFace* face : faces) {
        face->detachAddOn();
        face->block = nullptr;
    }
    terrain = nullptr;
    chunk = nullptr;
    BlockPower::detachAndRelease(powerObject);
    if (!queue) {
        // The entry must leave the queue before the delete, or the queue would keep a dangling
        // pointer. Code that walks the queue can't hold an iterator to this block across the call.
        auto& list = blockDeleteQueue();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        delete this;
    }
}

bool Block::isMarkedForDeletion() const
{
    return markedForDeletion;
}

void Block::onAddedToTerrain()
{
    incrementBuiltCount(getTypeId());
    // A world being generated or loaded recomputes once when it is built.
    if (terrain && terrain->isBuilt() && changesGrid(powerObject))
        recomputePowerGrid();
}

// Undoes the count made in onAddedToTerrain(). Need and supply are zeroed before the recompute, so
// the block can't affect the result even if the grid still knows it.
void Block::onRemovedFromTerrain()
{
    decrementBuiltCount(getTypeId());
    if (changesGrid(powerObject)) {
        powerObject->setNeed(0.0f);
        powerObject->setSupply(0.0f);
        recomputePowerGrid();
    }
}

void Block::onLanded()
{
    if (changesGrid(powerObject))
        recomputePowerGrid();
    // Looks only: the dust draws from the free generator.
    if (terrain && !liquid && getBlockBelow())
        terrain->emitDustBurstAt(Vec3{center.x, corner.y + 10.0f, center.z}, 1.0f);
}

// ---- chunks and faces -------------------------------------------------------

TerrainShape* Block::getChunk() const
{
    return chunk;
}

void Block::setChunk(TerrainShape* newChunk)
{
    if (newChunk == chunk)
        return;
    // The quads live in the old mesh: they go before the pointer changes.
    if (chunk)
        removeGeometry();
    chunk = newChunk;
}

void Block::unlinkFaces(bool removeQuads)
{
    if (removeQuads)
        removeGeometry();
    for (BlockFace* face : faces)
        face->unlinkAll();
}

BlockFace* Block::getFace(int32_t index) const
{
    if (index < 0 || index >= kFaceCount)
        return nullptr;
    return faces[index];
}

BlockFace* Block::getFaceNearestPoint(float x, float y, float z) const
{
    const float ox = std::fabs(x - center.x);
    const float oy = std::fabs(y - center.y);
    const float oz = std::fabs(z - center.z);
    if (ox < oy && ox < oz)
        return faces[x >= center.x ? FacePlusX : FaceMinusX];
    if (oy < ox && oy < oz)
        return faces[y >= center.y ? FaceTop : FaceBottom];
    if (oz < ox && oz < oy)
        return faces[z >= center.z ? FacePlusZ : FaceMinusZ];
    return faces[FaceTop];
}

// extent refers to the block's own width, height or depth. Outside a terrain nothing changes, the
// extent included.
void Block::resize(uint8_t& extent, uint8_t units)
{
    if (!terrain)
        return;
    extent = units;
    // The quads are rebuilt at the new size by the face pass.
    removeGeometry();
    terrain->updateBlockFaces(cellX, cellY, cellZ);
}

void Block::setWidth(uint8_t units)
{
    resize(width, units);
}

void Block::setHeight(uint8_t units)
{
    resize(height, units);
}

void Block::setDepth(uint8_t units)
{
    resize(depth, units);
}

bool Block::canBeAddedAt(int32_t, int32_t, int32_t)
{
    return true;
}

void Block::setMountFace(BlockFace*) {}

// Only forgets the pointer; nothing is deleted.
void Block::clearAttachedObject()
{
    damageFlash = nullptr;
}

void Block::extraHook1() {}

void Block::extraHook2() {}

void Block::extraHook4() {}

void Block::extraHook5() {}

bool Block::anyFaceHasAddOn() const
{
    return std::any_of(std::begin(faces), std::end(faces), [](const BlockFace* f) { return f->addOn != nullptr; });
}

// ---- position ---------------------------------------------------------------

Vec3 Block::getCell() const
{
    return {static_cast<float>(cellX), static_cast<float>(cellY), static_cast<float>(cellZ)};
}

// A cell is 50 units wide and the corner marks its origin: going from corner x 50 to cell x 2 is a
// shift of 50. A falling block ignores the call.
void Block::moveToCell(int32_t x, int32_t y, int32_t z)
{
    if (falling)
        return;
    translate(x * 50.0f - corner.x, y * 50.0f - corner.y, z * 50.0f - corner.z);
}

// Every change of position goes through the same offset, so centre, corner, faces and model keep
// their places relative to each other. A corner at x 150 gives cell 3, one at 149 still gives 2,
// and values beyond 16 bits stop at the limits.
void Block::translate(float dx, float dy, float dz)
{
    center = {center.x + dx, center.y + dy, center.z + dz};
    corner = {corner.x + dx, corner.y + dy, corner.z + dz};
    // The cell follows the corner; truncateToInt32 keeps far points defined.
    cellX = static_cast<int16_t>(std::clamp(truncateToInt32(corner.x / 50.0f), -32768, 32767));
    cellY = static_cast<int16_t>(std::clamp(truncateToInt32(corner.y / 50.0f), -32768, 32767));
    cellZ = static_cast<int16_t>(std::clamp(truncateToInt32(corner.z / 50.0f), -32768, 32767));
    // Each face moves its quad (only in a chunk) and its add-on.
    for (BlockFace* face : faces)
        face->translate(dx, dy, dz);
    moveModel(dx, dy, dz);
}

bool Block::isSeeThrough() const
{
    return false;
}

// A falling block has no neighbours except the one above, which getBlockAbove() still looks up
// from the current cell.
Block* Block::neighbourAt(int32_t dx, int32_t dy, int32_t dz, bool nullWhileFalling) const
{
    if (!terrain || placeholder || (nullWhileFalling && falling))
        return nullptr;
    return terrain->getBlockAt(cellX + dx, cellY + dy, cellZ + dz);
}

Block* Block::getBlockAbove() const
{
    return neighbourAt(0, 1, 0, false);
}

Block* Block::getBlockBelow() const
{
    return neighbourAt(0, -1, 0, true);
}

Block* Block::getBlockPlusX() const
{
    return neighbourAt(1, 0, 0, true);
}

Block* Block::getBlockMinusX() const
{
    return neighbourAt(-1, 0, 0, true);
}

Block* Block::getBlockPlusZ() const
{
    return neighbourAt(0, 0, 1, true);
}

Block* Block::getBlockMinusZ() const
{
    return neighbourAt(0, 0, -1, true);
}

void Block::onStartFalling() {}

// ---- paint ------------------------------------------------------------------

void Block::setPaintColor(uint8_t r, uint8_t g, uint8_t b, uint8_t alpha)
{
    // The colour is kept on the block as well as passed to every face and the model. The alpha
    // goes along to setFacePaintColor(), which doesn't use it here.
    paintColor[0] = r;
    paintColor[1] = g;
    paintColor[2] = b;
    for (BlockFace* face : faces)
        setFacePaintColor(face, r, g, b, alpha);
    setModelColor(r, g, b);
}

void Block::setFacePaintColor(BlockFace* face, uint8_t r, uint8_t g, uint8_t b, uint8_t)
{
    if (!face)
        return;
    face->setColor(r, g, b);
}

// ---- produced resources -----------------------------------------------------

void Block::setProducedItem(GameCurrencyAmount* item)
{
    // The block takes over the caller's reference: none is added here, yet one is released on
    // replacement and in the destructor. Setting the item it already holds releases nothing.
    if (producedItem && producedItem != item)
        producedItem->release(1);
    producedItem = item;
}

// Hands the block's reference to the caller, who must release it, as the get action does.
GameCurrencyAmount* Block::takeProducedItem()
{
    GameCurrencyAmount* item = producedItem;
    producedItem = nullptr;
    return item;
}

GameCurrencyAmount* Block::collect(TerrainCharacter*)
{
    return nullptr;
}

// ---- characters -------------------------------------------------------------

void Block::rustle(const TerrainCharacter* character) const
{
    // Only the bush rustles; the variant is looks only (the free generator).
    if (getTypeId() != 88 || !character)
        return;
    const Vec3 at = character->getPosition();
    playSoundAt("plant_rustle" + std::to_string(randomInt(1, 2)) + ".wav", at.x, at.y + character->getHeight(), at.z);
}

void Block::onCharacterEnter(TerrainCharacter* character)
{
    for (BlockFace* face : faces)
        face->onCharacterEnter(character);
    rustle(character);
}

void Block::onCharacterExit(TerrainCharacter* character)
{
    for (BlockFace* face : faces)
        face->onCharacterExit(character);
    rustle(character);
}

// ---- actions ----------------------------------------------------------------

GameAction* Block::getAction(int32_t type, const std::string& name)
{
    GameAction** freeSlot = nullptr;
    for (GameAction*& slot : actions)
        if (!slot && !freeSlot)
            freeSlot = &slot;
    if (!freeSlot)
        return nullptr;
    // A block holds one action per type: the one already there is returned unchanged, and the new
    // name is ignored.
    if (GameAction* held = findAction(type))
        return held;
    // The block owns the new action until removeAction() or the destructor deletes it, so the
    // returned pointer is only borrowed.
    auto* action = new CVGameAction(type);
    action->owner = this;
    action->ownerId = objectId;
    action->ownerKind = ActionObjectBlock;
    action->displayKind = 2;
    if (!name.empty())
        action->name = name;
    *freeSlot = action;
    return action;
}

// Deletes the action itself, so pointers to it obtained earlier become invalid. The emptied slot
// can be used again by getAction().
void Block::removeAction(int32_t type)
{
    for (GameAction*& slot : actions)
        if (slot && slot->actionType == type) {
            delete slot;
            slot = nullptr;
        }
}

GameAction* Block::findAction(int32_t type) const
{
    for (GameAction* slot : actions)
        if (slot && slot->actionType == type)
            return slot;
    return nullptr;
}

// A result of true means the record was handled, not that something changed: a repair the player
// can't afford also returns true.
bool Block::doGameAction(const TurnActionRecord& action)
{
    switch (action.actionType) {
    case ActionPaint:
    case ActionRepaint:
        // The colour comes from a peer's record: bounded to bytes, never wrapped.
        setPaintColor(colorByte(action.params[0]), colorByte(action.params[1]), colorByte(action.params[2]), 255);
        return true;
    case ActionRepair: {
        // A structure that shares hit points is repaired as a whole.
        const float currentHp = sharesStructureHitPoints() ? structure->hp : hp;
        const float fullHp = sharesStructureHitPoints() ? structure->maxHp : maxHp;
        if (currentHp >= fullHp)
            return false;
        BuildableObject* object = getBuildableObject(getTypeId(), getOwner());
        if (!object)
            return true;
        const float missing = fullHp - currentHp;
        // One action restores at most 10 points, in whole numbers: 4.5 missing gives 4.
        const int32_t repair = truncateToInt32(std::min(missing, 10.0f));
        // The price is half the building cost for the share restored. For a block with 200 maximum
        // hit points that gets 4 back, a cost of 100 comes to 100 x 0.5 x 4 / 200 = 1. This amount
        // is created for the sum and must be released on both paths, paid or not.
        GameCurrencyAmount* cost = object->createScaledCost(1.0f);
        cost->scale(0.5f);
        cost->scale(static_cast<float>(repair) * (1.0f / maxHp));
        if (canAffordAmount(*cost, action.playerNumber)) {
            heal(static_cast<float>(repair));
            payAmount(*cost, action.playerNumber);
        }
        cost->release(1);
        return true;
    }
    // The corner guns get here too, since BarracksTurretBlock gives itself the barracks kind.
    case ActionUpgrade: {
        // Only the barracks upgrades, as a structure; for any other block the
        // action is handled without effect.
        if (getKind() != BlockKindBarracks || !structure || structure->kind != kStructureBarracks)
            return true;
        auto* upgradable = dynamic_cast<IUpgradable*>(structure);
        // Nothing is paid for a step the structure would refuse (its top level).
        if (!upgradable || !upgradable->canUpgrade(false))
            return false;
        if (canAffordAmount(*upgradable->upgradeCost, action.playerNumber)) {
            // The price of the step taken, paid only once the step succeeded.
            GameCurrencyAmount price(upgradable->upgradeCost);
            // The copy is needed because upgrading rewrites upgradeCost for the next level. Going
            // from level 1 to 2 costs 100 gold, but after the step the list already asks for 200.
            if (!upgradable->upgrade(false))
                return false;
            payAmount(price, action.playerNumber);
            return true;
        }
        alertActingPlayer(action, "You don't have enough resources to upgrade your barracks.");
        return false;
    }
    case ActionGet:
        // Taking the item empties the block, so a second get adds nothing.
        if (GameCurrencyAmount* item = takeProducedItem()) {
            addAmount(*item, action.playerNumber);
            item->release(1);
        }
        return true;
    default:
        return false;
    }
}

bool Block::doCharacterTargetAction(const TurnActionRecord&, TerrainCharacter*)
{
    return false;
}

bool Block::doBlockTargetAction(const TurnActionRecord&, Block*)
{
    return false;
}

bool Block::doFaceTargetAction(const TurnActionRecord&, BlockFace*)
{
    return false;
}

// Compares the pointer itself, while hasActionOfType() accepts any action of the same type. The
// null test matters here: empty slots are null, so a null action would otherwise be found.
bool Block::ownsAction(const GameAction* action) const
{
    return action && std::find(std::begin(actions), std::end(actions), action) != std::end(actions);
}

bool Block::hasActionOfType(const GameAction* action) const
{
    return action && findAction(action->actionType) != nullptr;
}

// ---- turns ------------------------------------------------------------------

void Block::pause() {}

void Block::resume() {}

void Block::updateTurn() {}

// Reports whether the code changed, so a caller can act on changes only.
bool Block::setStateCode(uint8_t code)
{
    if (stateCode == code)
        return false;
    stateCode = code;
    return true;
}

// ---- ActiveBlock ------------------------------------------------------------

ActiveBlock::ActiveBlock(Terrain* world, int32_t typeId) : Block(world, typeId)
{
    active = true;
}

// Regeneration is kept in whole points per second: 2.7 becomes 2, and anything below 1 gives none.
void ActiveBlock::applyObjectStats()
{
    Block::applyObjectStats();
    const BuildableObjectModification* totals = appliedModifications(*this);
    if (totals && totals->repair > 0.0f)
        regenPerSecond = truncateToInt32(totals->repair);
}

// Regenerates once when the clock passes a whole second: from 0.98 to 1.01 the floor goes from 0
// to 1 and the block heals, from 1.01 to 1.04 it doesn't. turnHook() runs in between, so it sees
// the new time, and damage it does can be healed in the same turn.
void ActiveBlock::updateTurn()
{
    Block::updateTurn();
    const float before = turnTime;
    turnTime += frameSeconds;
    turnHook();
    if (regenPerSecond != 0 && hp < maxHp && std::floor(turnTime) > std::floor(before))
        heal(static_cast<float>(regenPerSecond));
}

// Empty by default; updateTurn() calls it every turn, before regeneration.
void ActiveBlock::turnHook() {}
