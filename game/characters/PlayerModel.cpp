/*
 * Builds a player character's visible parts and keeps them in step with its equipment, view mode
 * and hand. The character itself is the torso; head, arms and helmet are separate models, and worn
 * item models are kept in wornModels by catalogue id. A change of hand item runs as a chain:
 * setHandItem lowers the arms, playWeaponIdle swaps the model and raises them, and setHandReady
 * ends the swap, with turn tweens linking the steps. Attack animations, recoil, aiming and ray
 * hits on the body work on the same models and view state.
 */
#include "game/characters/TerrainPlayerCharacter.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "game/app/Controls.h"
#include "game/app/Environment.h"
#include "game/effects/MuzzleFlashEffects.h"
#include "game/items/CharacterEquipmentObject.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/GameSession.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/ui/TextField.h"

namespace {

constexpr int32_t kDefaultHeadbandColor = 0x333333;
constexpr int32_t kBackpackColor = 0xFFCCCC;
// Added to the arms' registrationY when an item is put away; playWeaponIdle later tweens the same
// field to the pose's raisedY, which ends the dip.
constexpr float kHandLowering = 7.0f;
constexpr float kHandLowerSeconds = 0.1f;
constexpr float kHandRaiseSeconds = 0.3f;
// Below this cool-down an attack kicks the view instead of animating the hand.
constexpr float kRecoilCoolDown = 0.3f;
// Scales the look direction to place the far end of the block ray in findAimTarget, so that the
// ray has an end point well away from viewPoint.
constexpr float kAimReach = 999999.0f;
constexpr int32_t kShotgun = 203;
constexpr int32_t kBackMount = 2;

// The registration offsets are set at once when the pose starts, yawOffset is added to the arms'
// own yaw, and raisedY is where the raising tween ends.
struct HandPose {
    const char* animation;
    float registrationX;
    float registrationZ;
    float yawOffset;
    float raisedY;
};

constexpr HandPose kPoses[] = {
    {"rifle", -2.0f, 14.0f, 6.0f, 0.0f},  {"pistol", 0.0f, 10.0f, 0.0f, 0.0f}, {"sword", 5.0f, 6.0f, 18.0f, 2.0f},
    {"hammer", 5.0f, 6.0f, 18.0f, 2.0f},  {"shield", 4.0f, 0.0f, 0.0f, 0.0f},  {"empty_idle", 5.0f, 8.0f, 18.0f, 2.0f},
    {"climb", 4.0f, 8.0f, 0.0f, 2.0f},
};

// Looks the pose up by exact animation name. "rifle" gives a yaw offset of 6 and raisedY 0, while
// an unlisted name gives the all-zero neutral pose. Both results have static storage, so the
// returned reference stays valid.
const HandPose& poseFor(const std::string& animation)
{
    static constexpr HandPose kNeutral = {"", 0.0f, 0.0f, 0.0f, 0.0f};
    for (const HandPose& pose : kPoses)
        if (animation == pose.animation)
            return pose;
    return kNeutral;
}

// Where a worn item's model goes, by its mount point.
struct Mount {
    const char* point;     // attachment point on the parent, empty for none
    const char* shoulder;  // a shoulder mount model carried in between, or null
};

// An empty point means the model is added to its parent as a plain child. Kind 1 relies on that,
// because buildEquipmentModels picks the head as its parent; kinds 8 and 9 put a shoulder model
// between the body and the item.
Mount mountFor(int32_t mountPoint)
{
    switch (mountPoint) {
    case 1:
        return {"", nullptr};
    case 2:
    case 3:
        return {"body", nullptr};
    case 4:
        return {"legs", nullptr};
    case 5:
    case 6:
        return {"right hand", nullptr};
    case 7:
        return {"left hand", nullptr};
    case 8:
        return {"r_shoulder", "human_equip_r_shoulder_mount.vqb2"};
    case 9:
        return {"l_shoulder", "human_equip_l_shoulder_mount.vqb2"};
    default:
        return {"", nullptr};
    }
}

// An animation range of 0 counts as not having the animation, which lets setHandItem fall back to
// "empty_idle" instead of selecting a name the arms lack.
bool hasAnimationNamed(const DisplayObject* model, const std::string& animation)
{
    return model && !animation.empty() && model->getAnimationRange(animation) != 0;
}

// The model a hand-held object shows: its weapon's, else its own worn model.
std::string heldModelName(const BuildableObject* object)
{
    if (!object)
        return {};
    // The object's own equipmentModel wins, and the weapon's modelName is used when that is empty.
    // An empty result tells buildEquipmentModels that there is nothing to build.
    if (!object->equipmentModel.empty())
        return object->equipmentModel;
    return object->weapon ? object->weapon->modelName : std::string();
}

// A character that is not a player counts as active as soon as it is not dead; a player must also
// be in one of two play states. The pointer must not be null.
bool isAliveAndActive(const TerrainCharacter* c)
{
    if (c->dead)
        return false;
    const auto* player = dynamic_cast<const TerrainPlayerCharacter*>(c);
    return !player || player->playState == TerrainPlayerCharacter::kInBarracksActive ||
           player->playState == TerrainPlayerCharacter::kInWorld;
}

float dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

}  // namespace

// Does its work once: a loaded model name or an existing head makes later calls return at once.
// Head, arms and helmet have to exist before the closing calls, since setViewMode and
// updateBodyModels apply visibility, culling and colour to them.
void TerrainPlayerCharacter::buildThirdPersonModel()
{
    if (!getModelName().empty() || headModel)
        return;
    loadModel("3rdperson_torso.vqb2", 0);
    setAnimation("idle", 0.0f);
    playAnimation();

    headModel = new TerrainModel(terrain, "3rdperson_head.vqb2");
    if (findAttachmentPoint("head")) {
        const Vec3 at = getAttachmentPointPosition("head", false);
        headModel->setPosition(at.x, at.y, at.z);
    }
    headModel->setScale(0.8f, 0.8f, 0.8f);
    addChild(headModel);

    armsModel = new TerrainModel(terrain, "3rdperson_arms.vqb2");
    armsModel->setAnimation("empty_idle", 0.0f);
    armsModel->setPosition(3.0f, 0.325f * standingHeight, 8.0f);
    addChild(armsModel);
    // A hand item model that already existed hung on the character itself, so it is taken off
    // there before it is attached to the new arms.
    if (addOnModel) {
        removeChild(addOnModel);
        armsModel->attachToPoint("right hand", addOnModel);
    }
    helmetModel = new TerrainModel(terrain, christmasTheme ? "3rdperson_hat.vqb2" : "3rdperson_helmet.vqb2");
    headModel->addChild(helmetModel);

    // The local player gets no label, and an existing one is not replaced, so calling this with
    // nameLabel set creates no second label.
    if (!isLocal && currentControls && !nameLabel) {
        auto* label = new TextField("tinyText");
        label->setText(cutName(name, kNameLabelLength));
        label->name = "nameLabel";
        currentControls->insertWorldLabel(label);
        setObjectReference(&nameLabel, static_cast<DisplayObject*>(label));
    }
    setViewMode(viewMode);
    if (isLocal)
        setCulling(1, false);
    updateBodyModels();
}

void TerrainPlayerCharacter::removeNameLabel()
{
    if (!nameLabel)
        return;
    // The pointer is kept in a local because the member is cleared first. The label then leaves
    // the controls before it is deleted, so neither of them is left holding a deleted object.
    DisplayObject* label = nameLabel;
    setObjectReference(&nameLabel, static_cast<DisplayObject*>(nullptr));
    if (currentControls)
        currentControls->removeWorldLabel(label);
    delete label;
}

// Mode 1 is first person. The method derives everything from the mode, so it can be called again
// with the same value, as updateBodyModels does after changing the models.
void TerrainPlayerCharacter::setViewMode(int32_t mode)
{
    viewMode = mode;
    const bool firstPerson = mode == 1;
    if (headModel)
        headModel->alpha = firstPerson ? 0.0f : 1.0f;
    setAllPartsVisible(!firstPerson);
    for (BuildableObject* object : slots) {
        // Empty slots and objects that are not equipment give a null item, which is turned into
        // the end iterator so that both cases share the skip below.
        auto* item = dynamic_cast<CharacterEquipmentObject*>(object);
        auto found = item ? wornModels.find(item->catalogueId) : wornModels.end();
        if (found == wornModels.end())
            continue;
        // Head and body gear would block the first-person view.
        const bool blocksView = item->mountKind >= 1 && item->mountKind <= 3;
        found->second->alpha = firstPerson && blocksView ? 0.0f : 1.0f;
    }
    if (muzzleFlash)
        muzzleFlash->setDrawOnTop(firstPerson);
    if (armsModel) {
        armsModel->setDrawOnTop(firstPerson);
        armsModel->setCulling(firstPerson ? 1 : 0, !firstPerson);
    }
}

// The headband colour comes from the local profile for the local player and from the player record
// for a numbered remote one. Without a record the default stays.
void TerrainPlayerCharacter::updateBodyModels()
{
    int32_t color = kDefaultHeadbandColor;
    if (isLocal) {
        color = currentPlayerProfile().colors[0];
    } else if (playerNumber >= 1) {
        if (const PlayerRecord* record = getPlayerRecord(playerNumber))
            color = record->colors[0];
    }
    if (helmetModel)
        if (PartState* band = helmetModel->getPartState("headband")) {
            // The colour is packed as 0xRRGGBB and split into red, green and blue bytes; 0x336699
            // would give 0x33, 0x66 and 0x99. The extra byte marks the colour as set.
            band->bytes[0] = static_cast<uint8_t>((color >> 16) & 0xFF);
            band->bytes[1] = static_cast<uint8_t>((color >> 8) & 0xFF);
            band->bytes[2] = static_cast<uint8_t>(color & 0xFF);
            band->bytes[PartState::kColorSet] = 1;
        }

    // The default backpack gives way to an item worn on the back and returns when none is worn. It
    // is found again by its name "custom_back", so repeated calls do not stack up packs.
    bool backTaken = false;
    for (size_t i = kFirstEquipmentSlot; i < slots.size(); ++i)
        if (auto* item = dynamic_cast<CharacterEquipmentObject*>(slots[i]))
            backTaken = backTaken || item->mountKind == kBackMount;
    DisplayObject* backpack = getChildByName("custom_back");
    if (backTaken) {
        delete backpack;
    } else if (!backpack) {
        auto* pack = new TerrainModel(terrain, "human_equip_backpack.vqb2");
        pack->name = "custom_back";
        pack->scaleY = 0.85f;
        pack->registrationY = 2.0f;
        pack->color = kBackpackColor;
        attachToPoint("body", pack);
    }
    setViewMode(viewMode);
}

// A worn model takes precedence. Otherwise the object may be the one in the hand, which is tested
// against shownIdleItem, not the requested item, so during a swap the answer matches what is still
// displayed.
TerrainModel* TerrainPlayerCharacter::getEquipmentModel(int32_t objectId) const
{
    if (auto found = wornModels.find(objectId); found != wornModels.end())
        return found->second;
    const int32_t slot = findSlotOfObject(objectId, 0);
    if (slot < 0 || shownIdleItem.empty())
        return nullptr;
    const BuildableObject* object = slots[slot];
    const bool shown = object->equipmentModel == shownIdleItem ||
                       (object->weapon && object->weapon->modelName == shownIdleItem);
    return shown ? addOnModel : nullptr;
}

// The slot is checked before the cache, so an id that is no longer in a slot yields null even if
// wornModels still has an entry. A second call for an equipped id returns the model already built.
TerrainModel* TerrainPlayerCharacter::buildEquipmentModels(int32_t objectId)
{
    const int32_t slot = findSlotOfObject(objectId, 0);
    if (slot < 0)
        return nullptr;
    if (auto found = wornModels.find(objectId); found != wornModels.end())
        return found->second;
    BuildableObject* object = slots[slot];
    const std::string modelName = heldModelName(object);
    if (modelName.empty())
        return nullptr;
    auto* model = new TerrainModel(terrain, modelName);
    model->setCulling(getCullingMode(), true);
    wornModels[objectId] = model;
    if (modelName == "human_equip_jetpack.vqb2") {
        model->setPartVisible("Box083", false);
        model->setScale(0.8f, 0.8f, 0.8f);
    }
    auto* item = dynamic_cast<CharacterEquipmentObject*>(object);
    if (item && item->mountKind >= 0) {
        // Kinds 5 to 7 hang on the arms and kind 1 on the head. For kind 8 the shoulder model goes
        // to "r_shoulder" on the character and the item to that model's "swivel" point.
        const Mount mount = mountFor(item->mountKind);
        Model* parent = this;
        if (item->mountKind == 1)
            parent = headModel;
        else if (item->mountKind >= 5 && item->mountKind <= 7)
            parent = armsModel;
        if (mount.shoulder) {
            auto* shoulder = new TerrainModel(terrain, mount.shoulder);
            attachToPoint(mount.point, shoulder);
            shoulder->attachToPoint("swivel", model);
        } else if (parent && *mount.point) {
            parent->attachToPoint(mount.point, model);
        } else if (parent) {
            parent->addChild(model);
        }
    }
    // Catches each case that found no place above: an object that is not equipment, a negative
    // mount kind, or a head or arms model that is not built yet. The character then carries the
    // model directly.
    if (!model->getParent())
        addChild(model);
    return model;
}

void TerrainPlayerCharacter::removeEquipmentModel(int32_t objectId)
{
    auto found = wornModels.find(objectId);
    if (found == wornModels.end())
        return;
    DisplayObject* top = found->second;
    // The entry goes before the model is deleted, so the map does not keep a dangling pointer.
    wornModels.erase(found);
    // The item model, or the shoulder mount that carries it.
    while (top->getParent() && top->getParent() != this && top->getParent() != armsModel &&
           top->getParent() != headModel)
        top = top->getParent();
    delete top;
}

void TerrainPlayerCharacter::updateHandModel()
{
    // While climbing the hands stay in the climbing pose. moveInTerrain clears the flag before it
    // calls this to bring the selected item back.
    if (climbing)
        return;
    std::string modelName;
    if (selectedObject && selectedObject->weapon && !selectedObject->weapon->modelName.empty()) {
        modelName = selectedObject->weapon->modelName;
    } else if (auto* item = dynamic_cast<CharacterEquipmentObject*>(selectedObject)) {
        // Equipment without a weapon model shows in the hand when it is held, not passive and of
        // mount kind 5. In the other cases the name stays empty, which still goes to setHandItem
        // and empties the hand.
        if (item->heldInHand && !item->passive && item->mountKind == 5)
            modelName = item->equipmentModel;
    }
    setHandItem(modelName, selectedObject);
}

void TerrainPlayerCharacter::setHandItem(const std::string& modelName, BuildableObject* object)
{
    std::string idle = "empty_idle";
    auto* item = dynamic_cast<CharacterEquipmentObject*>(object);
    if (climbing)
        idle = "climb";
    else if (item && hasAnimationNamed(armsModel, item->holdAnimation))
        idle = item->holdAnimation;
    // Compares with the last request, not with what is displayed, so repeating a request during a
    // swap does not restart the lowering.
    if (modelName == requestedIdleItem && object == handObject && idle == handIdleAnimation)
        return;
    handObject = object;
    requestedIdleItem = modelName;
    handIdleAnimation = idle;
    // Stays false until the raise has finished; doMoveAction refuses held weapons in the meantime.
    handReady = false;
    if (isLocal && currentEnvironment)
        currentEnvironment->zoom = 1.0f;
    // The hand's timing decides when the item may be used, so it runs on turns.
    Animation* lower = nullptr;
    if (armsModel) {
        // Earlier tweens on the arms are stopped first, so a half-finished raise does not compete
        // with the new lowering for registrationY. In the barracks the lowering takes 0 seconds.
        turnTweens().stopAnimationsOf(armsModel, true);
        const float seconds = playState == kInBarracksActive ? 0.0f : kHandLowerSeconds;
        lower = turnTweens().tweenRegistrationY(armsModel, 0, &armsModel->registrationY, true, seconds,
                                                armsModel->registrationY + kHandLowering, 0.0f);
    }
    // When no tween was started there is no finished event to wait for, so the swap is done at
    // once.
    if (lower)
        lower->addEventListener(Animation::kFinished, FunctorWrapper(this, &TerrainPlayerCharacter::onHandLowered));
    else
        playWeaponIdle();
}

// Runs when the arms are down, so that the change of model happens out of the raised position. It
// reads the latest request, not the one that started the lowering.
void TerrainPlayerCharacter::playWeaponIdle()
{
    if (addOnModel) {
        delete addOnModel->getChildByName("heldBlock");
        if (requestedIdleItem.empty())
            addOnModel->unloadModel();
        else
            addOnModel->loadModel(requestedIdleItem, 0);
        addOnModel->setAnimation("", 0.0f);
        addOnModel->alpha = 1.0f;
    }
    // From here the shown and requested names are equal, which doMoveAction tests before it lets a
    // held weapon be used.
    shownIdleItem = requestedIdleItem;
    handPitchOffset = 0.0f;
    poseYawOffset = 0.0f;
    if (!armsModel) {
        setHandReady();
        return;
    }
    const bool firstPerson = viewMode == 1;
    armsModel->setCulling(firstPerson ? 1 : 0, !firstPerson);
    armsModel->setDrawOnTop(firstPerson);
    armsModel->playSpeed = 1.0f;
    armsModel->setAnimation(handIdleAnimation, 0.0f);
    armsModel->playAnimation();

    const HandPose& pose = poseFor(handIdleAnimation);
    armsModel->registrationX = pose.registrationX;
    armsModel->registrationZ = pose.registrationZ;
    poseYawOffset = pose.yawOffset;
    Animation* raise = turnTweens().tweenRegistrationY(armsModel, 0, &armsModel->registrationY, true,
                                                       kHandRaiseSeconds, pose.raisedY, 0.0f);
    if (raise)
        raise->addEventListener(Animation::kFinished, FunctorWrapper(this, &TerrainPlayerCharacter::onHandRaised));
    else
        setHandReady();
    // For "sword" the arms turn to handYawOffset plus 18 degrees, for "rifle" plus 6.
    armsModel->rotationY = handYawOffset + poseYawOffset;

    auto* item = dynamic_cast<CharacterEquipmentObject*>(handObject);
    // The preview's body without frames has no hand to show it in.
    if (playState == kInWorld && handObject && !item && handObject->category < kCategoryEquipment &&
        lastFrame > 0 && addOnModel) {
        auto* copy = new TerrainBlockModel(terrain, *handObject);
        copy->name = "heldBlock";
        copy->registrationY = copy->registrationZ = 25.0f;
        copy->setScale(0.15f, 0.15f, 0.15f);
        addOnModel->addChild(copy);
    }
    // The hold may have changed from "right hand" to "shield" or back, so the item model leaves
    // its old parent before it is attached again.
    if (addOnModel) {
        if (addOnModel->getParent() == armsModel)
            armsModel->detachFromPoint(addOnModel);
        else if (addOnModel->getParent())
            addOnModel->getParent()->removeChild(addOnModel);
        armsModel->attachToPoint(handIdleAnimation == "shield" ? "shield" : "right hand", addOnModel);
    }
}

void TerrainPlayerCharacter::onHandLowered(Event*)
{
    playWeaponIdle();
}

void TerrainPlayerCharacter::onHandRaised(Event*)
{
    setHandReady();
}

void TerrainPlayerCharacter::setHandReady()
{
    // A raise that ends after climbing has begun leaves the hand not ready. Weapon zoom is applied
    // here because setHandItem reset it to 1 at the start of the swap.
    handReady = !climbing;
    if (isLocal && currentEnvironment && selectedObject && selectedObject->weapon && selectedObject->weapon->zoom > 1.0f)
        currentEnvironment->zoom = selectedObject->weapon->zoom;
}

// A duration of zero or less means the weapon's own cool-down. Objects outside mount kinds 5 to 7
// return before any random draw is made.
void TerrainPlayerCharacter::playAttackAnimation(BuildableObject* object, float duration)
{
    if (!object || !object->weapon)
        return;
    if (duration <= 0.0f)
        duration = object->weapon->coolDownDuration;
    auto* item = dynamic_cast<CharacterEquipmentObject*>(object);
    if (!item || item->mountKind < 5 || item->mountKind > 7)
        return;
    writeSyncLog("player %d do attack animation for equipment type %d", playerNumber, object->catalogueId);
    if (duration >= kRecoilCoolDown) {
        for (float* axis : {&recoil.x, &recoil.y, &recoil.z})
            turnTweens().stopAnimationsOfField(this, axis, true);
        recoil = Vec3{};
        // The hold animation picks the attack: "sword" becomes "sword_attack", and "rifle" becomes
        // "rifle_shoot" unless the object is the shotgun. Other holds leave the name empty and the
        // arms untouched.
        const std::string& held = item->holdAnimation;
        std::string attack;
        if (held == "rifle")
            attack = object->catalogueId == kShotgun ? "shotgun_shoot" : "rifle_shoot";
        else if (held == "pistol" || held == "hammer" || held == "sword" || held == "shield")
            attack = held == "pistol" ? "pistol_shoot" : held + "_attack";
        if (armsModel && !attack.empty()) {
            armsModel->setAnimationPlayOnce(attack, false, 0.0f);
            armsModel->playAnimation();
            armsModel->clearAnimationQueue();
            armsModel->queueAnimation(handIdleAnimation);
        }
        return;
    }
    // The kick spends 40% of the duration going out and 60% coming back, each at least one frame.
    // A duration of 0.2 gives 0.08 and 0.12 seconds, and a drawn kick of 10 gives an offset of 2.
    const float out = std::max(frameSeconds, duration * 0.4f);
    const float back = std::max(frameSeconds, duration * 0.6f);
    // Braced initialisation evaluates left to right, so the three synced draws have a fixed order,
    // and all three are made whether or not a tween starts.
    const float kick[3] = {syncedRandomFloat(0.0f, 10.0f), syncedRandomFloat(-5.0f, 5.0f),
                           syncedRandomFloat(0.0f, 10.0f)};
    float* axes[3] = {&recoil.x, &recoil.y, &recoil.z};
    for (int i = 0; i < 3; ++i)
        if (Animation* tween = turnTweens().tweenFloat(this, 0, axes[i], true, out, duration * kick[i], 0.0f))
            tween->setRepeatFrom(1, 0, back, *axes[i], 0.0f);
}

void TerrainPlayerCharacter::setAttackPoint()
{
    attackPoint = getCenterPosition();
}

void TerrainPlayerCharacter::findAimTarget()
{
    // This position stands for no target; it remains when neither a character nor a block is hit.
    aimTarget = Vec3{-100.0f, -100.0f, -100.0f};
    if (!terrain)
        return;
    const Vec3 look = getLookDirection();
    const Vec3 to{viewPoint.x + look.x * kAimReach, viewPoint.y + look.y * kAimReach,
                  viewPoint.z + look.z * kAimReach};
    Vec3 blockHit;
    float blockDistance = -1.0f;
    if (terrain->raycastBlocks(blockHit, 0, false, false, true, true, viewPoint, to)) {
        const Vec3 d{blockHit.x - viewPoint.x, blockHit.y - viewPoint.y, blockHit.z - viewPoint.z};
        blockDistance = std::sqrt(dot(d, d));
    }
    const Vec3 eye = getCenterPosition();
    TerrainCharacter* nearest = nullptr;
    float nearestDistance = 0.0f;
    for (TerrainCharacter* c : terrain->characters) {
        if (c == this || !c->targetable || !isAliveAndActive(c))
            continue;
        const Vec3 p = c->getCenterPosition();
        const Vec3 toward{p.x - eye.x, p.y - eye.y, p.z - eye.z};
        // Characters at or behind the plane through this one's centre are dropped before the
        // costlier model raycast.
        if (dot(toward, look) <= 0.0f)
            continue;
        Vec3 hit;
        const float distance = c->raycastModel(&hit, false, nullptr, false, viewPoint, look);
        // A negative distance is a miss. A block at the same distance or nearer hides the
        // character: with a block at 200, a character at 200 is skipped and one at 199 counts.
        if (distance < 0.0f || (blockDistance >= 0.0f && distance >= blockDistance))
            continue;
        if (!nearest || distance < nearestDistance) {
            nearest = c;
            nearestDistance = distance;
        }
    }
    // A character is aimed at by its centre, not by the point the ray touched, and takes
    // precedence over the block behind it.
    if (nearest)
        aimTarget = nearest->getCenterPosition();
    else if (blockDistance >= 0.0f)
        aimTarget = blockHit;
}

float TerrainPlayerCharacter::raycastModel(Vec3* hit, bool firstHit, const VelmarModel* onlyMesh, bool fullDetail,
                                           const Vec3& start, const Vec3& direction)
{
    // The first-person body is not drawn, but it is still what is hit.
    const bool firstPerson = viewMode == 1;
    // The parts are shown just for the body test and hidden again straight after it, before the
    // head is tried.
    if (firstPerson)
        setAllPartsVisible(true);
    float distance = TerrainCharacter::raycastModel(hit, firstHit, onlyMesh, fullDetail, start, direction);
    if (firstPerson)
        setAllPartsVisible(false);
    // The head is a model of its own, so it needs its own test, made when the body was missed.
    if (distance < 0.0f && headModel)
        distance = headModel->raycastModel(hit, firstHit, onlyMesh, fullDetail, start, direction);
    return distance;
}

void TerrainPlayerCharacter::setLightLevel(int32_t level)
{
    TerrainCharacter::setLightLevel(level);
    if (headModel)
        headModel->setLightLevel(level);
    for (auto& [id, model] : wornModels)
        model->setLightLevel(level);
}
