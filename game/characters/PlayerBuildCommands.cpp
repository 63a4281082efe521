/*
 * Carries out the build and remove actions of a player's character. doBuildAction is the way in:
 * it checks the acting player, the target face and the build limit, then hands over to a helper
 * for removal, a block, a face add-on or a unit. The block and add-on helpers check first, create
 * or attach next, and pay, record and play sounds last, so a refusal costs nothing. Prices depend
 * on the catalogue's built count, which the price helpers lower for a moment. placedThisBuildPhase
 * and getBuiltValue() link both directions: placing fills them, and a refund reads the one and
 * lowers the other.
 */
#include "game/characters/TerrainPlayerCharacter.h"

#include <memory>

#include "game/app/Controls.h"
#include "game/blocks/Barracks.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockFaceAddOn.h"
#include "game/blocks/BlockFactory.h"
#include "game/blocks/BlockPower.h"
#include "game/blocks/BlockStructure.h"
#include "game/blocks/PowerGrid.h"
#include "game/characters/PlayerCommandSupport.h"
#include "game/characters/Soldier.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/progress/Achievement.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/GameSession.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

constexpr int32_t kActionBuild = 13;
constexpr int32_t kActionRemove = 14;
// Shares a switch in doBuildAction with kCategoryBlock and kCategoryFaceAddOn, so its value must
// differ from theirs.
constexpr int32_t kKindUnit = 3;
constexpr int32_t kBarracksFoundation = 2;
constexpr int32_t kSalvageMod = 17;
constexpr int32_t kEdgeCells = 4;
constexpr float kFullBlock = 50.0f;

using playercommands::alert;
using playercommands::message;

// Amounts are given back through release(1) instead of delete. unique_ptr skips the deleter for a
// null pointer, so release is not called on null.
struct AmountDeleter {
    void operator()(GameCurrencyAmount* amount) const { amount->release(1); }
};
using Amount = std::unique_ptr<GameCurrencyAmount, AmountDeleter>;

// The object's price at the count without its own copy: prices rise with the
// count, and the copy being paid for or sold is already counted.
Amount priceWithoutOwnCopy(BuildableObject& object, float factor)
{
    // With 3 copies counted, the price is taken at 2 and the count goes back to 3. The two calls
    // must stay paired: a count left one too low would shift later prices and the maxBuilt check
    // in doBuildAction.
    object.decrementBuiltCount();
    Amount price(object.createScaledCost(factor));
    object.incrementBuiltCount();
    return price;
}

void payWithoutOwnCopy(BuildableObject& object, int32_t player)
{
    // payForPlayer works out its own price from the current count, so it has to run between the
    // decrement and the increment. That way the player pays what canPlayerAfford quoted before the
    // copy existed.
    object.decrementBuiltCount();
    playercommands::payForPlayer(object, player);
    Amount full(object.createScaledCost(1.0f));
    object.incrementBuiltCount();
    // The full price is added here, and refund() takes a full price off again, whatever share the
    // player gets back.
    getBuiltValue().addAll(*full);
}

// What is left of an object's price when it is removed: everything placed in
// this build phase, everything in the easy-refund games, else half (for a
// block scaled by its health); Salvage blocks always return it all.
float refundFactor(BuildableObject& object, int32_t worldId, const Block* block)
{
    // The plain half applies to a face add-on, for which no block is passed. A block with 30 of 60
    // hp gives 0.5 * 30 / 60 = 0.25, and one with a maxHp of 0 gives 0 instead of a division by
    // zero.
    float factor = 0.5f;
    if (gameState.attackState == 0 && placedThisBuildPhase.count(worldId) != 0)
        factor = 1.0f;
    else if (fullRefund || gameState.gameMode == GameModeSandbox || difficulty == DifficultyHard)
        factor = 1.0f;
    else if (block)
        factor = block->maxHp > 0.0f ? 0.5f * block->hp / block->maxHp : 0.0f;
    // Tested last and apart from the chain above, so it also overrides the share scaled by health.
    if (block && object.hasInstalledModification(kSalvageMod))
        factor = 1.0f;
    return factor;
}

void refund(BuildableObject& object, int32_t worldId, const Block* block, int32_t owner, int32_t actingPlayer)
{
    if (isCostOverride())
        return;
    // Two prices are needed: the player receives the reduced one, while the built value drops by
    // the whole one. For a price of 40 and a factor of 0.25, the player gets 10 and the built
    // value falls by 40. Both count on the object still being in the built count, so callers
    // refund before they remove it.
    Amount back = priceWithoutOwnCopy(object, refundFactor(object, worldId, block));
    Amount full = priceWithoutOwnCopy(object, 1.0f);
    addAmount(*back, owner == 255 ? actingPlayer : owner);
    getBuiltValue().subtractAll(*full);
}

// The world object's owner, whose table prices it: the acting player's when it has none.
int32_t pricingPlayer(int32_t owner, int32_t actingPlayer)
{
    return owner == 255 ? actingPlayer : owner;
}

void recordPlacement(int32_t worldId)
{
    // refundFactor() looks this id up to return the full price. Nothing is noted under the cost
    // override, where refund() pays nothing back either.
    if (!isCostOverride() && gameState.attackState == 0)
        placedThisBuildPhase[worldId] = true;
}

void playAt(const std::string& sound, const Vec3& point)
{
    if (!sound.empty())
        playSoundAt(sound, point.x, point.y, point.z);
}

// A block and a door are one thing: removing either half removes the door.
bool removedAsWhole(const BlockStructure* structure)
{
    return structure && structure->kind == kStructureDoor;
}

// The cell a new block goes to from the target face: into the water it
// replaces or above it, into a replaceable target, else across the face.
// False (with its message) for a block that may not stand in water.
bool placementCell(const Block& target, const BlockFace& face, const Block& block, int32_t cell[3], bool local)
{
    // Starts at the target's own cell, so each early return of true below that leaves cell alone
    // means the new block takes the target's place.
    cell[0] = target.cellX;
    cell[1] = target.cellY;
    cell[2] = target.cellZ;
    if (target.liquid) {
        if (block.liquid || block.waterPlacement == 1)
            return true;
        // A block of this sort sits on top of the water: aimed at water in cell y 5, it goes to y
        // 6.
        if (block.waterPlacement == 2) {
            cell[1] += 1;
            return true;
        }
        // The message is shown here because only this function knows the reason. The caller then
        // refuses with a null text, so the player does not get a second message.
        if (local)
            message("You can't build this type of block in the water.");
        return false;
    }
    if (block.replacesTarget || target.replaceable)
        return true;
    // Indexed by face direction as up, down, -x, +x, -z, +z, so the rows must keep the order of
    // the direction values. A target at (10, 4, 7) hit on direction 3 gives (11, 4, 7).
    static constexpr int32_t kAcross[6][3] = {{0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
    // A direction of 6 or more would read past the table, so it is treated as 0, one cell up.
    const int32_t direction = face.direction < 6 ? face.direction : 0;
    for (int32_t axis = 0; axis < 3; ++axis)
        cell[axis] += kAcross[direction][axis];
    return true;
}

bool needsPower(const Block& block)
{
    return block.powerObject && block.powerObject->need > 0.0f;
}

// Tutorials that a new block of these kinds and types opens, on the builder's device.
void offerBlockTutorials(const Block& block)
{
    if (block.getKind() == BlockKindBuilding)
        showTutorialOnce(6, false);
    if (needsPower(block)) {
        showTutorialOnce(8, false);
        const PowerGridEntry* grid = getPowerGridEntry(gameState.localTeam);
        // Shown only when the local team's grid has some demand and can meet all of it: a demand
        // of 30 with a capacity of 30 counts, 31 does not.
        if (grid && grid->demand > 0.0f && grid->demand <= grid->capacity)
            showTutorialOnce(9, false);
    }
    switch (block.getTypeId()) {
    case 67:
        showTutorialOnce(27, false);
        break;
    case 76:
        showTutorialOnce(26, false);
        break;
    case 78:
        showTutorialOnce(28, false);
        break;
    case 79:
        showTutorialOnce(29, false);
        break;
    case 96:
    case 97:
        showTutorialOnce(37, false);
        break;
    default:
        break;
    }
}

// A single-use item leaves its slot once built; the next item from the
// equipment slots is taken up when it was the one in hand.
void useUpSingleUse(TerrainPlayerCharacter& c, BuildableObject& object)
{
    if (!object.singleUse)
        return;
    // The search begins at the first equipment slot, so a copy in an earlier slot stays where it
    // is. A negative result means there is no slot to empty.
    const int32_t slot = c.findSlotOfObject(object.catalogueId, TerrainPlayerCharacter::kFirstEquipmentSlot);
    if (slot >= 0)
        c.setSlotObject(-1, slot);
    object.singleUse = false;
    // Compared after the slot was emptied, so the search for the next item no longer meets the
    // used one. A player who holds something else keeps it in hand.
    if (slot >= 0 && slot == c.selectedSlot)
        c.selectSlot(c.findSlotFrom(TerrainPlayerCharacter::kFirstEquipmentSlot));
}

// Removes what the face points at: its add-on if there is one, otherwise the block itself. The
// checks on units, team and barracks cover both cases, while depth, foundation, liquid and
// toughness matter only for the block. Refunds come before the removal because they read the
// object's id, the block's health and a built count that still includes the object.
bool removeAt(TerrainPlayerCharacter& c, const TurnActionRecord& action, BlockFace& face)
{
    Block& block = *face.block;
    Terrain& terrain = *c.terrain;
    const int32_t player = action.playerNumber;
    const int32_t type = action.actionType;
    const int32_t x = block.cellX, y = block.cellY, z = block.cellZ;
    const auto refuse = [&c](const char* text) {
        if (c.isLocal)
            message(text);
        return false;
    };
    if (!terrain.isCellFreeOfCharacters(x, y, z))
        return refuse("You can only delete blocks that are clear of units.");
    // Team 0 marks blocks that belong to no team, and players of each team may remove those.
    if (block.getTeam() != 0 && block.getTeam() != c.team)
        return refuse("You can only delete blocks that you built.");
    if (block.getKind() == BlockKindBarracks || (block.structure && block.structure->kind == kStructureBarracks))
        return refuse("You can't delete your barracks.");
    // An add-on hides its block from removal: the first action takes the add-on off and returns,
    // and a second one is needed for the block behind it.
    if (BlockFaceAddOn* addOn = face.addOn) {
        const int32_t owner = addOn->getOwner();
        BuildableObject* object = getBuildableObject(addOn->getType(), pricingPlayer(owner, player));
        if (object && !isCostOverride()) {
            writeSyncLog("%d sell (%d)", player, type);
            addSyncChecksum(type);
            refund(*object, addOn->objectId, nullptr, owner, player);
        }
        // Has to follow the refund, which still reads addOn->objectId.
        face.detachAddOn();
        return true;
    }
    // The test for y == 0 comes first so that the search is not started at cell -1. Higher up, a
    // block can go only if some other block lies beneath it, which keeps the lowest block of a
    // column in place.
    if (y == 0 || !terrain.findBlockBelow(x, y - 1, z))
        return refuse("You can't dig any deeper.");
    if (block.getTypeId() == kBarracksFoundation && !fullRefund)
        return refuse("You can't remove blocks in your barracks foundation.");
    if (block.liquid)
        return false;
    if (block.invulnerable && !fullRefund)
        return refuse("You can't dig through that type of block - it's too tough!");
    // Clearing terrain costs 1 gold and counts towards the built value. This is the last check
    // that can refuse, so gold is taken only for a block that does come out.
    if (block.getKind() == BlockKindNatural || block.getKind() == BlockKindPlant) {
        if (!canAffordCurrency("gold", 1, player)) {
            if (c.isLocal)
                alert("It costs $1 to clear terrain. You can't afford to remove this block.");
            return false;
        }
        writeSyncLog("%d remove terrain (%d)", player, type);
        addSyncChecksum(type);
        payCurrency("gold", 1, player);
        getBuiltValue().add("gold", 1);
    }
    const int32_t owner = block.getOwner();
    // A type without a catalogue entry has no price, so it is removed without a refund.
    if (BuildableObject* object = getBuildableObject(block.getTypeId(), pricingPlayer(owner, player));
        object && !isCostOverride()) {
        writeSyncLog("%d sell (%d)", player, type);
        refund(*object, block.objectId, &block, owner, player);
    }
    if (removedAsWhole(block.structure))
        block.structure->destroyWithBlocks();
    else
        block.removeFromTerrain();
    addSyncChecksum(type);
    return true;
}

// Attaches first and pays afterwards, because attachAddOn can still fail and there is no code here
// to return the money. The price check uses the count before attaching, and payWithoutOwnCopy goes
// back to that same count.
bool buildAddOnAt(TerrainPlayerCharacter& c, const TurnActionRecord& action, BlockFace& face, BuildableObject& object)
{
    Block& target = *face.block;
    if (!playercommands::canPlayerAfford(object, c.playerNumber)) {
        if (c.isLocal)
            message("You can't afford to build this object");
        return false;
    }
    if (target.getTeam() != 0 && target.getTeam() != c.team) {
        if (c.isLocal)
            message("You can only attach this object to terrain blocks or blocks on your team.");
        return false;
    }
    BlockFaceAddOn* addOn = face.attachAddOn(object.catalogueId, c.team, c.playerNumber);
    if (!addOn) {
        if (c.isLocal)
            message("You can't attach this object there.");
        return false;
    }
    writeSyncLog("%d attach block (%d)", static_cast<int32_t>(action.playerNumber),
                 static_cast<int32_t>(action.actionType));
    addSyncChecksum(action.actionType);
    payWithoutOwnCopy(object, c.playerNumber);
    recordPlacement(addOn->objectId);
    if (c.isLocal) {
        playAt(object.buildSound, target.center);
        playAt(face.getImpactSound(), face.getCenter());
    }
    useUpSingleUse(c, object);
    return true;
}

// Creates the block before the position is checked, since the checks read its own water,
// replacement and power settings. Once it exists, each refusal must go through the refuse lambda.
// Payment waits until addBlockAt has succeeded, the last step that can fail.
bool buildBlockAt(TerrainPlayerCharacter& c, const TurnActionRecord& action, BlockFace& face, BuildableObject& object)
{
    Block& target = *face.block;
    Terrain& terrain = *c.terrain;
    if (!playercommands::canPlayerAfford(object, c.playerNumber)) {
        if (c.isLocal)
            message("You can't afford to build this block.");
        return false;
    }
    // An object of build group 0 yields a block of team 0, which removeAt lets players of other
    // teams remove as well.
    Block* block = createBlock(&terrain, object.catalogueId, object.buildGroup != 0 ? c.team : 0, c.playerNumber);
    if (!block)
        return false;
    // From here a refusal discards the new block.
    const auto refuse = [&c, block](const char* text) {
        if (text && c.isLocal)
            message(text);
        block->markForDeletion(true);
        return false;
    };
    int32_t cell[3];
    if (!placementCell(target, face, *block, cell, c.isLocal))
        return refuse(nullptr);
    const int32_t x = cell[0], y = cell[1], z = cell[2];
    // Keeps four cells free along each side: in a world 64 cells wide, x from 4 to 59 is allowed.
    if (gameState.noEdgeBuilding && (x < kEdgeCells || z < kEdgeCells || x >= terrain.getSizeX() - kEdgeCells ||
                                     z >= terrain.getSizeZ() - kEdgeCells))
        return refuse("You can't build a block at the edges of the world - in enemy territory.");
    if (!terrain.isCellFreeOfCharacters(x, y, z))
        return refuse("You can only build in locations that are clear of units.");
    // Water and replaceable targets are let through whatever the attach level of the face, because
    // the new block takes a cell there without hanging on that face.
    const bool attaches = face.getAttachLevel() > 2 || block->replacesTarget || target.replaceable ||
                          (target.liquid && (block->liquid || block->waterPlacement != 0));
    if (!attaches)
        return refuse("The selected block can't be attached there.");
    // Only single-use objects are refused for lack of power. Others may be placed unpowered.
    if (object.singleUse && needsPower(*block) && !canBePoweredAt(x, y, z, block))
        return refuse("The selected block will not be powered there.");
    if (!terrain.addBlockAt(block, x, y, z))
        return refuse("The selected block can't be attached there.");

    writeSyncLog("%d add block (%d)", static_cast<int32_t>(action.playerNumber),
                 static_cast<int32_t>(action.actionType));
    addSyncChecksum(action.actionType);
    payWithoutOwnCopy(object, c.playerNumber);
    // The block just added has raised the price of the next one, so the displayed costs are out of
    // date.
    if (object.costIncreasePerBuilt != 0.0f && currentControls)
        currentControls->updateResourceCounters();
    block->setMountFace(block->getFace(face.direction));
    recordPlacement(block->objectId);
    if (c.isLocal) {
        playAt(object.buildSound, block->center);
        // On a side or bottom face, the block lands on whatever lies beneath its cell, so the top
        // of a block of full height there gives the sound. A lower one, say of height 25, leaves
        // the sound to the chosen face.
        const BlockFace* impact = &face;
        if (face.direction != FaceTop)
            if (Block* below = terrain.getBlockAt(x, y - 1, z); below && below->height >= kFullBlock)
                impact = below->getFace(FaceTop);
        if (impact)
            playAt(impact->getImpactSound(), block->center);
    }
    blocksBuilt += 1;
    useUpSingleUse(c, object);
    if (c.isLocal) {
        offerBlockTutorials(*block);
        if (gameState.gameMode == GameModeSandbox) {
            const auto team = terrain.blocksByTeam.find(gameState.localTeam);
            if (team != terrain.blocksByTeam.end()) {
                const int32_t size = static_cast<int32_t>(team->second.size());
                unlockAchievementsReached(&GameAchievementId::kBigBase, 1, size);
            }
        }
    }
    return true;
}

// A unit leaves the barracks by the door nearest the chosen block and walks
// to that block's face.
bool buildUnitAt(TerrainPlayerCharacter& c, BlockFace& face, BuildableObject& object)
{
    Barracks* barracks = currentBarracks;
    if (!barracks || barracks->dead)
        return false;
    Terrain& terrain = *c.terrain;
    const Vec3 goal = face.block->getCell();
    const Vec3 door = barracks->findNearestDoorAlt(static_cast<int32_t>(goal.x), static_cast<int32_t>(goal.y),
                                                   static_cast<int32_t>(goal.z));
    const auto doorX = static_cast<int32_t>(door.x), doorY = static_cast<int32_t>(door.y),
               doorZ = static_cast<int32_t>(door.z);
    if (!terrain.isInside(doorX, doorY, doorZ)) {
        if (c.isLocal)
            alert("Your barracks exit is blocked - your units can't get out!");
        return false;
    }
    if (face.getAttachLevel() == 0) {
        if (c.isLocal)
            alert("You can't move a unit there.");
        return false;
    }
    if (face.isClimbable())
        return false;
    Soldier* unit = createSoldier(&terrain, object.catalogueId, c.team, c.playerNumber);
    terrain.placeCharacterAt(unit, doorX, 0, doorZ);
    // The goal cell and face are set before the unit becomes a child of the terrain, so it joins
    // the world with its order in place.
    unit->commandCell = goal;
    unit->commandFace = face.direction;
    terrain.addChild(unit);
    return true;
}

} // namespace

// Sorts out the action before anything changes. Types other than build and remove go straight to
// the base class, without the player check made here.
bool TerrainPlayerCharacter::doBuildAction(const TurnActionRecord& action, BlockFace* face)
{
    if (action.actionType != kActionBuild && action.actionType != kActionRemove)
        return TerrainCharacter::doBuildAction(action, face);
    // Only the character's own player builds with it.
    if (action.playerNumber != playerNumber) {
        writeSyncLog("GameAction Error - player %d may not command character %d - action %d", action.playerNumber,
                     objectId, action.actionType);
        return false;
    }
    // The helpers use face.block and terrain without testing them, so this check must stay ahead
    // of them all.
    if (!face || !face->block || !terrain || !playercommands::isActiveInGame(*this))
        return false;
    // Removal branches off before the catalogue lookup, because it takes its object from the face
    // and ignores the parameters.
    if (action.actionType == kActionRemove)
        return removeAt(*this, action, *face);
    BuildableObject* object = getBuildableObject(playercommands::truncatedParam(action.params[0]), playerNumber);
    if (!object)
        return false;
    // A maxBuilt below 1 means no limit. With a limit of 3, the object is refused once 3 are
    // counted.
    if (object->maxBuilt >= 1 && object->getBuiltCount() >= object->maxBuilt) {
        if (isLocal)
            message("You can't build any more of this object.");
        return false;
    }
    switch (object->category) {
    case kCategoryBlock:
        return buildBlockAt(*this, action, *face, *object);
    case kCategoryFaceAddOn:
        return buildAddOnAt(*this, action, *face, *object);
    case kKindUnit:
        return buildUnitAt(*this, *face, *object);
    default:
        return true;
    }
}
