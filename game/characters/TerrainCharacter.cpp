/*
 * Keeps a character's body on the terrain: bonuses, attached models, buff, icons, occupied cell,
 * launch velocity, actions and per-turn upkeep. Two notions of place run side by side: currentCell
 * is recomputed from the position, while occupiedCell and occupiedFace are set explicitly and tell
 * block faces about arrival and departure. updateTurn refreshes the cell, runs down timers, places
 * shadow and icons, heals, compares the position with last turn's and finally stores it. On
 * removal, release() settles the buff first, and the destructor later frees what the character
 * owns.
 */
#include "game/characters/TerrainCharacter.h"

#include <algorithm>
#include <cmath>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/characters/AOEEffect.h"
#include "game/effects/AuraEffect.h"
#include "game/effects/SharedEffects.h"
#include "game/effects/SingleParticleEffects.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/BuildableObjectModification.h"
#include "game/items/GameWeapon.h"
#include "game/world/CVGameAction.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainShadowSystem.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

constexpr float kBlock = 50.0f;

// Rounds toward zero: 149 gives cell 2, while -20 gives 0, the same cell as 20.
float truncCell(float v)
{
    return std::trunc(v / kBlock);
}

// The body point an equipment placement binds to; empty for a plain child.
std::string placementPoint(int32_t placement)
{
    // Detaching compares the resulting name, not the number, so a model attached with placement 5
    // can also be detached with 6.
    switch (placement) {
    case 1:
        return "head";
    case 2:
    case 3:
        return "body";
    case 4:
        return "legs";
    case 5:
    case 6:
        return "right hand";
    case 7:
        return "left hand";
    default:
        return "";
    }
}

// The child name of a status icon: 3 to 7 share one slot.
std::string iconName(int32_t icon)
{
    return std::to_string(icon >= 3 && icon <= 7 ? 3 : icon);
}

// Its y plus its liquid level.
float blockTop(const Block* block)
{
    return block->corner.y + static_cast<float>(block->height);
}

} // namespace

TerrainCharacter::TerrainCharacter(Terrain* owner) : Destructable<Stats<TerrainModel>>(owner, std::string())
{
    className = "TerrainCharacter";
    // Without a terrain the character takes no id or shadow here and joins no character list. The
    // shadow is made before updateCell() so that call can already set its ground height.
    if (terrain) {
        objectId = nextObjectId();
        if (terrain->shadowSystem)
            shadow = terrain->shadowSystem->createParticle();
    }
    updateCell();
    playAnimation();
    if (terrain)
        terrain->characters.push_back(this);
}

TerrainCharacter::~TerrainCharacter()
{
    if (terrain && terrain->shadowSystem && shadow)
        terrain->shadowSystem->hideShadow(shadow, true);
    shadow = nullptr;
    // The icons hang on the terrain, not on this character, so they would outlive it. The member
    // is cleared and the fade takes over the release; if no fade can be made, they are detached at
    // once.
    if (statusIcons) {
        // Fades out on the frame clock: it only shows.
        DisplayObject* icons = statusIcons;
        statusIcons = nullptr;
        if (Animation* fade =
                AnimationManager::getDefault().tweenAlpha(icons, 0, &icons->alpha, true, 0.2f, 0.0f, 0.0f))
            fade->releaseTargetOnFinish = true;
        else
            icons->removeFromParent();
    }
    if (auraEffect) {
        auraEffect->removeFromParent();
        auraEffect->release(1);
        auraEffect = nullptr;
    }
    if (aoeEffect)
        aoeEffect->release(1);
    aoeEffect = nullptr;
    if (weapon)
        weapon->release(1);
    weapon = nullptr;
    if (secondWeapon)
        secondWeapon->release(1);
    secondWeapon = nullptr;
    if (equipmentObject)
        equipmentObject->release(1);
    equipmentObject = nullptr;
    for (GameAction* action : gameActions)
        delete action;
    gameActions.clear();
    // The list holds a bare pointer to this character, so it must be taken out before the object
    // is gone. A terrain that is still set has to be alive at this point.
    if (terrain)
        terrain->characters.remove(this);
    terrain = nullptr;
    for (TerrainModel* model : equipmentModels)
        if (!model->isReleased())
            model->release(1);
    equipmentModels.clear();
}

void TerrainCharacter::release(int flags)
{
    // A second call does nothing, so the final scan and the removed event happen once. The object
    // is still used after the base release, which relies on deletion waiting until the end of the
    // frame.
    if (isReleased())
        return;
    // The buff's members lose its bonuses now, inside the turn, rather than
    // when the buff is deleted at the end of the frame.
    if (aoeEffect && terrain && !terrain->isReleased())
        aoeEffect->finalScan();
    Destructable<Stats<TerrainModel>>::release(flags);
    if (terrain && !terrain->isReleased())
        dispatchEvent(kRemovedEvent, this);
}

// ---- models, aura and status icons ------------------------------------------

void TerrainCharacter::applyCatalogueObject()
{
    // The bonuses are added to the current values, so a second call would stack them. Player
    // number and base stats must be set beforehand.
    scaleX = scaleY = scaleZ = modelScale;
    BuildableObject* entry = getBuildableObject(objectType, playerNumber);
    if (!entry || !entry->modificationTotals)
        return;
    const BuildableObjectModification& mods = *entry->modificationTotals;
    // Both values rise by the same amount, so missing health stays the same: 150 of 200 with a
    // bonus of 50 becomes 200 of 250. Raising the maximum first keeps hp from exceeding it in
    // between.
    setFloatProperty("maxHp", maxHp + static_cast<float>(mods.hpBonus), false);
    setFloatProperty("hp", hp + static_cast<float>(mods.hpBonus), false);
    regenAmount += mods.regen;
    moveSpeedBonus += mods.moveSpeedBonus;
    armor += mods.armorBonus;
    meleeArmor += mods.meleeArmorBonus;
    rangedArmor += mods.rangedArmorBonus;
    speedModifier += mods.speedAdjustment;
}

TerrainModel* TerrainCharacter::attachEquipmentModel(const std::string& modelName, int32_t placement)
{
    auto* model = new TerrainModel(terrain, modelName);
    // Matched by the name asked for, which stays even when the file fails to load.
    model->name = modelName;
    const std::string point = placementPoint(placement);
    if (point.empty())
        addChild(model);
    else
        attachToPoint(point, model);
    // The list keeps the model reachable for light changes, detaching and the destructor's
    // release. The caller gets a pointer it does not own.
    equipmentModels.push_back(model);
    return model;
}

void TerrainCharacter::detachEquipmentModel(const std::string& modelName, int32_t placement)
{
    const std::string point = placementPoint(placement);
    for (auto it = equipmentModels.begin(); it != equipmentModels.end();) {
        TerrainModel* model = *it;
        // Takes off each model that matches both name and point, not just the first. weaponModel
        // is cleared before the release so it can't point at a released model.
        if (model->name == modelName && getAttachmentPointName(model) == point) {
            if (weaponModel == model)
                weaponModel = nullptr;
            detachFromPoint(model);
            model->removeFromParent();
            model->release(1);
            it = equipmentModels.erase(it);
        } else {
            ++it;
        }
    }
}

void TerrainCharacter::setAddOnModel(const std::string& modelName)
{
    // There is one add-on model, made on first use and then reloaded. An empty name only makes it
    // transparent, so addOnModel stays non-null afterwards. The light exclusion mask is copied at
    // creation and not refreshed here.
    if (!addOnModel) {
        addOnModel = new TerrainModel(terrain, "");
        addOnFollowsAnimation = true;
        addOnModel->lightExclusionMask = lightExclusionMask;
        addChild(addOnModel);
    }
    if (modelName.empty()) {
        addOnModel->alpha = 0.0f;
        return;
    }
    addOnModel->loadModel(modelName, 0);
    addOnModel->alpha = 1.0f;
    addOnModel->playAnimation();
}

void TerrainCharacter::setAura(const std::string& kind, float value)
{
    // The first buff wins: a later call with another kind or radius changes nothing. The owner id
    // and team are copied now, so both must be set before the call.
    if (aoeEffect)
        return;
    aoeEffect = new AOEEffect(terrain);
    aoeEffect->kind = kind;
    aoeEffect->ownerId = objectId;
    aoeEffect->radius = value;
    aoeEffect->teamFilter = team;
}

void TerrainCharacter::createAuraEffect()
{
    // One effect carries all the named auras of this character. hideAura() removes a name from it
    // but leaves the effect itself in place until the destructor.
    if (auraEffect)
        return;
    auraEffect = new AuraEffect(1.0f);
    auraEffect->height = 60.0f;
    auraEffect->x = auraEffect->y = auraEffect->z = 0.0f;
    auraEffect->start(0.0f);
    addChild(auraEffect);
}

void TerrainCharacter::showAura(const std::string& name, int32_t particleKind, int32_t r, int32_t g, int32_t b,
                                float a, float b2)
{
    createAuraEffect();
    auraEffect->addAura(name, particleKind, r, g, b, a, b2, -1.0f, 0.0f);
}

void TerrainCharacter::hideAura(const std::string& name)
{
    if (auraEffect)
        auraEffect->removeAura(name);
}

void TerrainCharacter::createStatusIcons()
{
    if (!terrain || statusIcons)
        return;
    statusIcons = new DisplayObject();
    statusIcons->setBillboardMode(2);
    // Added to the terrain rather than to this character, so it doesn't inherit the character's
    // turn and scale; updateTurn() copies the position over instead.
    terrain->addChild(statusIcons);
}

Sprite* TerrainCharacter::showStatusIcon(int32_t icon, int32_t r, int32_t g, int32_t b)
{
    if (!terrain)
        return nullptr;
    createStatusIcons();
    const std::string name = iconName(icon);
    // A name already on show is made opaque again and returned as it is, so the new colour is
    // ignored. Since 3 to 7 share a name, asking for 6 while 4 is up returns the sprite with the
    // look of 4.
    if (auto* existing = dynamic_cast<Sprite*>(statusIcons->getChildByName(name))) {
        existing->alpha = 1.0f;
        return existing;
    }
    auto* sprite = new Sprite();
    sprite->name = name;
    sprite->setTexture("ui_game_status_icons.pvr", 0.0f, 0.0f);
    sprite->setFrameSize(64.0f, 64.0f, 16, 16, 4);
    struct Look {
        float size;
        int32_t frame;
        bool blinks;
    };
    // Index = icon number; size 0 keeps the sprite's own size.
    static const Look looks[] = {{50, -1, false}, {50, 5, false}, {50, 5, true}, {70, 4, true}, {70, 3, true},
                                 {70, 6, true},   {70, 7, true},  {80, 8, true}, {0, -1, false}, {40, 9, false}};
    // Numbers outside the table still get a sprite, with its default look. Inside it, icon 3
    // becomes 70 by 70 with frame 4 and blinks, while icon 8 keeps its own size and frame.
    if (icon >= 0 && icon <= 9) {
        const Look& look = looks[icon];
        if (look.size > 0.0f) {
            sprite->width = look.size;
            sprite->height = look.size;
        }
        if (icon == 0)
            sprite->setUntextured(true);
        else if (look.frame >= 0)
            sprite->setFrame(look.frame);
        if (look.blinks) {
            if (Animation* fade =
                    AnimationManager::getDefault().tweenAlpha(sprite, 0, &sprite->alpha, true, 0.4f, 0.0f, 0.4f))
                fade->releaseTargetOnFinish = true;
        }
    }
    sprite->setRegistrationAlignment(DisplayObject::kAlignCentre, DisplayObject::kAlignCentre, DisplayObject::kAlignCentre);
    // Clamped before the cast, which would otherwise wrap: 300 becomes 255, not 44.
    sprite->setColorRGB(static_cast<uint8_t>(std::clamp(r, 0, 255)), static_cast<uint8_t>(std::clamp(g, 0, 255)),
                        static_cast<uint8_t>(std::clamp(b, 0, 255)));
    statusIcons->addChild(sprite);
    return sprite;
}

void TerrainCharacter::hideStatusIcon(int32_t icon)
{
    if (!statusIcons)
        return;
    const std::string name = std::to_string(icon);
    while (DisplayObject* child = statusIcons->getChildByName(name))
        statusIcons->removeChildAndRelease(child);
    // The empty holder goes with its last icon, and the null pointer lets createStatusIcons()
    // build a new one on the next show.
    if (statusIcons->getNumChildren() == 0) {
        statusIcons->removeFromParent();
        statusIcons->release(1);
        statusIcons = nullptr;
    }
}

// ---- geometry and occupancy -------------------------------------------------

float TerrainCharacter::getHeight() const
{
    // At size 1 and model scale 1 this is 47.5, a little less than one 50-unit block.
    return 47.5f * size * modelScale;
}

Vec3 TerrainCharacter::getCenterPosition() const
{
    // The 32.5 lift is fixed and does not follow size or model scale, unlike getHeight().
    return {x, y + 32.5f, z};
}

Vec3 TerrainCharacter::getCellPosition() const
{
    // Taken from the body centre, so it can differ from currentCell, which uses the feet: at y =
    // 20 the centre is at 52.5, giving row 1 here and row 0 there.
    const Vec3 c = getCenterPosition();
    return {truncCell(c.x), truncCell(c.y), truncCell(c.z)};
}

Block* TerrainCharacter::findSolidBlockBelow(float wx, float wy, float wz) const
{
    if (!terrain)
        return nullptr;
    Block* block = terrain->getBlockAtWorld(wx, wy, wz);
    // Walks down one block at a time until it meets a solid one. From y = 120 it tries 120, 70, 20
    // and -30, then stops with whatever the last lookup gave, so callers must handle null.
    while (wy > 0.0f && (!block || block->passable)) {
        wy -= kBlock;
        block = terrain->getBlockAtWorld(wx, wy, wz);
    }
    return block;
}

void TerrainCharacter::setOccupiedCell(int32_t face, float cx, float cy, float cz)
{
    if (!terrain)
        return;
    // Setting the same face and cell again is dropped, so the face doesn't get a second enter
    // call.
    if (face == occupiedFace && cx == occupiedCell.x && cy == occupiedCell.y && cz == occupiedCell.z)
        return;
    // The old face is told of the exit while the old cell and face are still stored, because the
    // record is looked up through them. The new values go in before the enter call for the same
    // reason.
    if (occupiedFace >= 0)
        leaveOccupiedCell();
    occupiedCell = {cx, cy, cz};
    occupiedFace = face;
    faceSpeedFactor = 1.0f;
    if (face < 0)
        return;
    if (BlockFace* record = getOccupiedFaceRecord())
        record->onCharacterEnter(this);
}

void TerrainCharacter::leaveOccupiedCell()
{
    // The exit call needs the fields as they are, so they are reset only afterwards. A cell x of
    // -1 is what getBlockAtOccupiedCell() reads as no cell.
    if (occupiedFace >= 0)
        if (BlockFace* record = getOccupiedFaceRecord())
            record->onCharacterExit(this);
    occupiedFace = -1;
    occupiedCell = {-1.0f, -1.0f, -1.0f};
    faceSpeedFactor = 1.0f;
}

Vec3 TerrainCharacter::getOccupiedCell() const
{
    return occupiedCell;
}

int32_t TerrainCharacter::getOccupiedFace() const
{
    return occupiedFace;
}

Block* TerrainCharacter::getBlockAtOccupiedCell() const
{
    if (!terrain || occupiedCell.x < 0.0f)
        return nullptr;
    return terrain->getBlockAt(terrain->worldToCell(occupiedCell.x * kBlock),
                               terrain->worldToCell(occupiedCell.y * kBlock),
                               terrain->worldToCell(occupiedCell.z * kBlock));
}

BlockFace* TerrainCharacter::getOccupiedFaceRecord() const
{
    if (occupiedFace < 0)
        return nullptr;
    Block* block = getBlockAtOccupiedCell();
    return block ? block->getFace(occupiedFace) : nullptr;
}

bool TerrainCharacter::isClimbing() const
{
    // Face 0 doesn't count as climbing, and neither does -1, which means no face.
    return occupiedFace > 0;
}

bool TerrainCharacter::isInWater() const
{
    if (!terrain)
        return false;
    const auto cx = static_cast<int32_t>(currentCell.x);
    const auto cy = static_cast<int32_t>(currentCell.y);
    const auto cz = static_cast<int32_t>(currentCell.z);
    // Water is either a liquid block in the cell or the terrain's general level, counted in cells:
    // a level of 2 covers rows 0 and 1, and a level below 1 means none. It reads currentCell, so
    // the answer is as fresh as the last updateCell().
    if (const Block* block = terrain->getBlockAt(cx, cy, cz); block && block->liquid)
        return true;
    return terrain->waterLevel >= 1 && currentCell.y < static_cast<float>(terrain->waterLevel);
}

bool TerrainCharacter::isSubmerged() const
{
    if (!terrain || !isInWater())
        return false;
    // The head is compared in world units. With a water level of 2 the surface lies at 100, so a
    // character 47.5 tall is under water up to y = 52.5.
    const float head = y + getHeight();
    if (const Block* block = terrain->getBlockAtWorld(x, head, z); block && block->liquid)
        return true;
    return terrain->waterLevel >= 1 && head <= kBlock * static_cast<float>(terrain->waterLevel);
}

bool TerrainCharacter::isAirborne() const
{
    return airborne;
}

bool TerrainCharacter::isNonPlayer() const
{
    return true;
}

void TerrainCharacter::updateCell()
{
    if (!terrain)
        return;
    const Vec3 cell{truncCell(x), truncCell(y), truncCell(z)};
    const bool movedFlat = cell.x != currentCell.x || cell.z != currentCell.z;
    const bool moved = movedFlat || cell.y != currentCell.y;
    currentCell = cell;
    // The downward search for ground runs only when the column changes. It starts 37.5 above the
    // feet, and the shadow's target lies 1 above the ground, or at 1 when no block is found.
    if (movedFlat && shadow) {
        const Block* ground = findSolidBlockBelow(x, y + 37.5f, z);
        TerrainShadowSystem::setTargetY(shadow, ground ? blockTop(ground) + 1.0f : 1.0f);
    }
    // currentCell must already hold the new cell, because the area effect is looked up through it.
    if (moved)
        applyAreaEffect();
}

void TerrainCharacter::applyAreaEffect()
{
    if (!terrain)
        return;
    const AreaEffectValue marker = terrain->getAreaEffectAt(static_cast<int32_t>(currentCell.x),
                                                            static_cast<int32_t>(currentCell.y),
                                                            static_cast<int32_t>(currentCell.z));
    // The airborne test keeps the lift from being added again at each cell crossed in flight. Even
    // this small push goes through applyVelocity(), so the character leaves its face and enters
    // the airborne state.
    if (marker.value > 0.0f && !airborne)
        applyVelocity(true, 0.0f, 0.1f, 0.0f);
}

// ---- velocity ---------------------------------------------------------------

void TerrainCharacter::applyVelocity(bool clamp, float vx, float vy, float vz)
{
    // An immobilized character ignores the push entirely and stays on its face.
    if (immobilizedCount != 0)
        return;
    // In the air pushes add up; from the ground the new velocity replaces the old, so leftovers
    // from an earlier flight don't count. With clamping, 15 upward plus 10 more ends at 20, not
    // 25.
    if (airborne)
        velocity = {velocity.x + vx, velocity.y + vy, velocity.z + vz};
    else
        velocity = {vx, vy, vz};
    if (clamp) {
        velocity.x = std::clamp(velocity.x, -15.0f, 15.0f);
        velocity.y = std::clamp(velocity.y, -20.0f, 20.0f);
        velocity.z = std::clamp(velocity.z, -15.0f, 15.0f);
    }
    airborne = true;
    leaveOccupiedCell();
    setState(kStateAirborne);
}

void TerrainCharacter::onLand() {}

void TerrainCharacter::jump()
{
    if (isImmobilized() || airborne)
        return;
    // Size changes the leap only in part: size 1 gives 15, size 0.5 gives 15 * 0.85 = 12.75, and
    // size 2 gives 19.5, still under the vertical limit of 20.
    applyVelocity(true, 0.0f, 15.0f * (0.7f + 0.3f * size), 0.0f);
}

// ---- animations and light ---------------------------------------------------

void TerrainCharacter::pauseAnimations()
{
    stopAnimation();
    turnTweens().pauseAnimationsOf(this);
    if (addOnModel) {
        addOnModel->stopAnimation();
        turnTweens().pauseAnimationsOf(addOnModel);
    }
}

void TerrainCharacter::resumeAnimations()
{
    // A stunned character's tweens resume but its model animation stays stopped. The add-on also
    // stays still when it is not set to follow the animation.
    if (!isStunned())
        playAnimation();
    turnTweens().resumeAnimationsOf(this);
    if (addOnModel) {
        if (!isStunned() && addOnFollowsAnimation)
            addOnModel->playAnimation();
        turnTweens().resumeAnimationsOf(addOnModel);
    }
}

void TerrainCharacter::updateLightLevel()
{
    // The centre is in the parent's space, so it is a valid world point for the light lookup only
    // while the terrain is the direct parent.
    if (!terrain || getParent() != terrain)
        return;
    const Vec3 c = getCenterPosition();
    setLightLevel(terrain->getLightLevelWorld(c.x, c.y, c.z));
}

void TerrainCharacter::setLightLevel(int32_t level)
{
    // The add-on and equipment models get their level from this call; attachEquipmentModel()
    // passes none on, so a newly attached model waits for the next one.
    TerrainModel::setLightLevel(level);
    if (addOnModel)
        addOnModel->setLightLevel(level);
    for (TerrainModel* model : equipmentModels)
        model->setLightLevel(level);
}

// ---- game actions -----------------------------------------------------------

GameAction* TerrainCharacter::getOrCreateGameAction(int32_t actionType, const std::string& name)
{
    // Keeps one action per type. An existing one comes back unchanged, even when another name is
    // given. The character owns the action, so the pointer is good until removeGameActions() or
    // the destructor deletes it.
    if (GameAction* existing = findGameAction(actionType))
        return existing;
    auto* action = new CVGameAction(actionType);
    action->owner = this;
    action->ownerId = objectId;
    action->ownerKind = kActionOwnerKind;
    if (!name.empty())
        action->name = name;
    gameActions.push_back(action);
    return action;
}

void TerrainCharacter::removeGameActions(int32_t actionType)
{
    for (auto it = gameActions.begin(); it != gameActions.end(); ++it)
        if ((*it)->actionType == actionType) {
            // Erasing invalidates the iterator, so the loop must end here. One removal is enough
            // because getOrCreateGameAction() adds no second action of a type.
            delete *it;
            gameActions.erase(it);
            return;
        }
}

GameAction* TerrainCharacter::findGameAction(int32_t actionType) const
{
    for (GameAction* action : gameActions)
        if (action->actionType == actionType)
            return action;
    return nullptr;
}

bool TerrainCharacter::hasGameAction(const GameAction* action) const
{
    // Compares addresses without reading through the pointer, whereas hasGameActionOfType()
    // accepts another object of the same type.
    return std::find(gameActions.begin(), gameActions.end(), action) != gameActions.end();
}

bool TerrainCharacter::hasGameActionOfType(const GameAction* action) const
{
    return action && findGameAction(action->actionType) != nullptr;
}

bool TerrainCharacter::doGameAction(const TurnActionRecord& action)
{
    // Type 36 switches icon 1 on and off, with markerShown remembering which comes next. False
    // tells the caller the action was not handled here.
    if (action.actionType != 36)
        return false;
    if (markerShown)
        hideStatusIcon(1);
    else
        showStatusIcon(1, 255, 255, 255);
    markerShown = !markerShown;
    return true;
}

bool TerrainCharacter::doGameActionOnCharacter(const TurnActionRecord&, TerrainCharacter*)
{
    return false;
}

bool TerrainCharacter::doGameActionOnBlock(const TurnActionRecord&, Block*)
{
    return false;
}

bool TerrainCharacter::doBuildAction(const TurnActionRecord&, BlockFace*)
{
    return false;
}

// ---- the turn ---------------------------------------------------------------

void TerrainCharacter::updateTurn()
{
    TerrainModel::updateTurn();
    ++turnCounter;
    updateCell();

    const float dt = frameSeconds;
    // The timers count down in seconds. The turn that crosses zero runs the matching end call, and
    // from then on the outer test fails, so it is not repeated.
    if (slowTimer > 0.0f) {
        slowTimer -= dt;
        if (slowTimer <= 0.0f)
            endSlow();
    }
    if (stunTimer > 0.0f) {
        stunTimer -= dt;
        if (stunTimer <= 0.0f)
            endStun();
    }
    if (shrinkTimer > 0.0f) {
        shrinkTimer -= dt;
        if (shrinkTimer <= 0.0f)
            unshrink();
    }

    // Poison stands still, timer included, while the attack state is not 1.
    if (gameState.attackState == 1 && poisonTimer > 0.0f) {
        poisonTimer -= dt;
        const auto perSecond = static_cast<int32_t>(framesPerSecond);
        // Damage falls on whole seconds of turnCounter, not counted from when the poison began. At
        // 30 turns a second, 1.5 seconds of poison starting on turn 30 hurts on turns 30 and 60,
        // but starting on turn 31 only on 60. The check for zero guards the modulo.
        if (perSecond > 0 && turnCounter % perSecond == 0)
            takeDamage(-1, poisonDamage, 0.0f);
        if (poisonTimer <= 0.0f)
            endPoison();
    }

    // Rewritten each turn, so a lasting change of scale has to go through size or modelScale.
    scaleX = scaleY = scaleZ = modelScale * size;
    lit = lightLevel > 8;

    if (shadow) {
        shadow->type = 0;
        shadow->x = x;
        shadow->z = z;
        const float ground = TerrainShadowSystem::getTargetY(shadow);
        // The shadow fades with distance from its target height: 22.5 away gives 0.5, and 45 or
        // more gives 0. It is never more opaque than the character.
        shadow->alpha = std::min(alpha, 1.0f - std::min(std::fabs(y - ground) / 45.0f, 1.0f));
        shadow->rotationY = rotationY;
    }

    if (statusIcons) {
        statusIcons->x = x;
        statusIcons->y = y + getHeight();
        statusIcons->z = z;
        statusIcons->alpha = alpha;
    }

    const auto every5s = static_cast<int32_t>(5.0f * framesPerSecond);
    // Heals every five seconds of turns, which is 150 turns at 30 a second. Team 2 heals at any
    // time; others in survival mode heal only while the attack state is 1.
    if ((team == 2 || gameState.gameMode != GameModeSurvival || gameState.attackState == 1) && every5s > 0 &&
        turnCounter % every5s == 0)
        heal(static_cast<float>(regenAmount));

    updatePassableBlocks();

    const bool water = isInWater();
    // The sound plays on a change, both going in and coming out, not on each turn in the water.
    if (water != inWater) {
        inWater = water;
        playSoundAt("water_slosh1.wav", x, y + getHeight(), z);
    }

    // Stored last, because updatePassableBlocks() needs the previous turn's value to tell whether
    // and from where the character moved.
    previousPosition = {x, y, z};
}

void TerrainCharacter::updatePassableBlocks()
{
    if (!terrain)
        return;
    const Vec3& p = previousPosition;
    if (std::fabs(x - p.x) <= 0.001f && std::fabs(y - p.y) <= 0.001f && std::fabs(z - p.z) <= 0.001f)
        return;
    // Solid blocks count as none, so they get no enter or exit call from here.
    auto counted = [](Block* block) { return block && block->passable ? block : nullptr; };
    // Looking 5 above the feet picks the block the character stands in even when y is a hair under
    // the boundary: 49.99 alone would give row 0, 54.99 gives row 1.
    Block* here = counted(terrain->getBlockAtWorld(x, y + 5.0f, z));
    Block* before = counted(terrain->getBlockAtWorld(p.x, p.y + 5.0f, p.z));
    if (!here && !before)
        return;
    if ((here && here->liquid) || (before && before->liquid)) {
        Block* waterAbove = terrain->getBlockAtWorld(x, y + 12.5f, z);
        if (waterAbove && waterAbove->liquid && y < blockTop(waterAbove)) {
            // Scaled by the turn's length, this averages one particle per four seconds of movement
            // in water for non-players and one per second for others, whatever the frame rate.
            const float chance = frameSeconds / (isNonPlayer() ? 4.0f : 1.0f);
            if (randomFloat(0.0f, 1.0f) < chance)
                if (SingleParticleEffects* particles = sharedSingleParticles())
                    particles->emitParticle(21, 255, 255, 255, randomFloat(120.0f, 180.0f) * size, x,
                                            blockTop(waterAbove) + 1.0f, z, 0.95f * (x - p.x), 0.0f,
                                            0.95f * (z - p.z));
        }
    }
    // Exit comes before enter, and moving about inside one block causes neither. Stepping from a
    // passable block into none gives just the exit.
    if (before && before != here)
        before->onCharacterExit(this);
    if (here && here != before)
        here->onCharacterEnter(this);
}
