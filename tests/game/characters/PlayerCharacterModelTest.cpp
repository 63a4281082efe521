/*
 * Checks how a player character's hand model changes with the selected item, with time supplied
 * only by moving the turn clock. Most tests put an item in slot 4 through hold, which has
 * updateHandModel request the new pose; the hand then sinks, swaps the shown item at the bottom
 * and rises until handReady is true. The tests step through these phases and read the pose, the
 * attached model, the tweens and the view zoom. Attack tests also read the sync log and the count
 * of synchronised random draws, since both must come out the same for identical play.
 */
#include <gtest/gtest.h>

#include "PlayerCharacterTestWorld.h"
#include "game/app/Environment.h"
#include "game/items/CharacterEquipmentObject.h"
#include "game/items/GameWeapon.h"
#include "velmar/engine/math/Random.h"

namespace {

constexpr int32_t kPistol = 200;
constexpr int32_t kHammer = 202;
constexpr int32_t kShotgun = 203;
constexpr int32_t kMachineGun = 204;
constexpr int32_t kSniperRifle = 205;
constexpr int32_t kJumpPack = 214;
constexpr int32_t kRiotShield = 221;
constexpr int32_t kBlade = 225;

// The hand's timing runs on turns: these tests advance the turn clock.
class PlayerCharacterModelTest : public PlayerCharacterTestWorld {
protected:
    void SetUp() override
    {
        // The base fixture comes first because player needs its terrain, models and catalogue.
        PlayerCharacterTestWorld::SetUp();
        p = player(0);
        p->playState = TerrainPlayerCharacter::kInWorld;
        // Logging starts after the character exists, and the log is then emptied, so a test sees
        // only lines from its own actions.
        setSyncLogging(true);
        clearSyncLog();
    }

    void TearDown() override
    {
        setSyncLogging(false);
        clearSyncLog();
        PlayerCharacterTestWorld::TearDown();
    }

    // Writes the slot and selection fields directly, so no equip rule or queued turn action comes
    // between the test and updateHandModel. The result is null when the selected object is no
    // CharacterEquipmentObject; callers that use it pass weapon or shield ids.
    CharacterEquipmentObject* hold(int32_t id)
    {
        p->slots[4] = getBuildableObject(id, 0);
        p->selectedSlot = 4;
        p->selectedObject = p->slots[4];
        p->updateHandModel();
        return dynamic_cast<CharacterEquipmentObject*>(p->selectedObject);
    }

    // Converts seconds to turns at thirty a second, rounded up, with one turn to spare so that a
    // tween of that length has ended. For 0.1 s this is 3 + 1 = 4 turns, for 0.3 s 9 + 1 = 10, and
    // for 0.15 s 4.5 becomes 5 + 1 = 6.
    static int32_t turnsFor(float seconds) { return static_cast<int32_t>(std::ceil(seconds * 30.0f)) + 1; }

    static void advance(int32_t turns)
    {
        for (int32_t i = 0; i < turns; ++i)
            TurnClock::get().advance();
    }

    TerrainPlayerCharacter* p = nullptr;
};

// A change has two stages: requestedIdleItem switches at once, while shownIdleItem keeps the old
// item until the hand is down. A larger registrationY means a lower hand. The single turn catches
// the pistol on its way down, four more finish the lowering and swap the model and pose, and ten
// raise the hand again.
TEST_F(PlayerCharacterModelTest, AnotherItemLowersTheHandThenRaisesItIntoItsPose)
{
    hold(kPistol);
    advance(turnsFor(0.1f) + turnsFor(0.3f));
    ASSERT_TRUE(p->handReady);
    const float raised = p->armsModel->registrationY;

    hold(kShotgun);
    EXPECT_FALSE(p->handReady);
    EXPECT_EQ(p->requestedIdleItem, "human_equip_shotgun.vqb2");
    EXPECT_EQ(p->shownIdleItem, "human_equip_pistol.vqb2");
    advance(1);
    EXPECT_GT(p->armsModel->registrationY, raised);
    EXPECT_EQ(p->shownIdleItem, "human_equip_pistol.vqb2");
    advance(turnsFor(0.1f));
    EXPECT_EQ(p->shownIdleItem, "human_equip_shotgun.vqb2");
    EXPECT_EQ(p->addOnModel->getModelName(), "human_equip_shotgun.vqb2");
    EXPECT_EQ(p->armsModel->getCurrentAnimationName(), "rifle");
    EXPECT_FLOAT_EQ(p->armsModel->registrationX, -2.0f);
    EXPECT_FLOAT_EQ(p->armsModel->registrationZ, 14.0f);
    EXPECT_FLOAT_EQ(p->poseYawOffset, 6.0f);
    EXPECT_FALSE(p->handReady);
    advance(turnsFor(0.3f));
    EXPECT_TRUE(p->handReady);
    EXPECT_FLOAT_EQ(p->armsModel->registrationY, 0.0f);
}

// Asking again for the item already shown must not restart the lowering, or each repeated update
// would make the hand dip and clear handReady.
TEST_F(PlayerCharacterModelTest, TheSameItemAgainLeavesTheHandUp)
{
    hold(kPistol);
    advance(turnsFor(0.1f) + turnsFor(0.3f));
    ASSERT_TRUE(p->handReady);
    const float y = p->armsModel->registrationY;
    p->updateHandModel();
    EXPECT_TRUE(p->handReady);
    advance(1);
    EXPECT_FLOAT_EQ(p->armsModel->registrationY, y);
}

// One character goes through the rows in turn, so each pose is reached from the one before it. An
// offset that a new item failed to overwrite would show up here, such as the rifle's x of -2
// staying on for the pistol, which needs 0.
TEST_F(PlayerCharacterModelTest, PosesFollowTheItemKind)
{
    struct Row {
        int32_t id;
        const char* animation;
        float x, z, yaw, raisedY;
        const char* point;
    };
    const Row rows[] = {
        {kSniperRifle, "rifle", -2, 14, 6, 0, "right hand"},
        {kPistol, "pistol", 0, 10, 0, 0, "right hand"},
        {kBlade, "sword", 5, 6, 18, 2, "right hand"},
        {kHammer, "hammer", 5, 6, 18, 2, "right hand"},
        {kRiotShield, "shield", 4, 0, 0, 0, "shield"},
        {35, "empty_idle", 5, 8, 18, 2, "right hand"},  // a block is no item
    };
    for (const Row& row : rows) {
        hold(row.id);
        // Both phases have to finish: the animation and offsets change at the bottom, but
        // registrationY reaches raisedY only at the end of the rise.
        advance(turnsFor(0.1f) + turnsFor(0.3f));
        EXPECT_EQ(p->armsModel->getCurrentAnimationName(), row.animation) << row.id;
        EXPECT_FLOAT_EQ(p->armsModel->registrationX, row.x) << row.id;
        EXPECT_FLOAT_EQ(p->armsModel->registrationZ, row.z) << row.id;
        EXPECT_FLOAT_EQ(p->poseYawOffset, row.yaw) << row.id;
        EXPECT_FLOAT_EQ(p->armsModel->registrationY, row.raisedY) << row.id;
        EXPECT_EQ(p->armsModel->getAttachmentPointName(p->addOnModel), row.point) << row.id;
    }
}

// The copy of the block is a child of addOnModel named heldBlock, and it appears only once the
// hand is down.
TEST_F(PlayerCharacterModelTest, ABlockInTheHandShowsASmallCopyOutsideOnly)
{
    hold(35);
    advance(turnsFor(0.1f));
    EXPECT_NE(p->addOnModel->getChildByName("heldBlock"), nullptr);
    // Another block replaces the copy.
    hold(36);
    advance(turnsFor(0.1f));
    // The children are counted because getChildByName would also succeed if the copy of block 35
    // were still there beside that of 36.
    int32_t copies = 0;
    for (int32_t i = 0; i < p->addOnModel->getNumChildren(); ++i)
        copies += p->addOnModel->getChildAt(i)->name == "heldBlock" ? 1 : 0;
    EXPECT_EQ(copies, 1);

    // In the barracks the hand shows no block.
    p->playState = TerrainPlayerCharacter::kInBarracksActive;
    hold(kPistol);
    hold(35);
    advance(1);
    EXPECT_EQ(p->addOnModel->getChildByName("heldBlock"), nullptr);
}

// These items play an attack animation and use no synchronised random number, so the view gets no
// recoil. Each attack writes exactly one sync log line with the player's number and the item id.
TEST_F(PlayerCharacterModelTest, AttackAnimationsByItem)
{
    struct Row {
        int32_t id;
        const char* attack;
    };
    const Row rows[] = {
        {kShotgun, "shotgun_shoot"}, {kSniperRifle, "rifle_shoot"}, {kPistol, "pistol_shoot"},
        {kHammer, "hammer_attack"},  {kBlade, "sword_attack"},      {kRiotShield, "shield_attack"},
    };
    for (const Row& row : rows) {
        CharacterEquipmentObject* it = hold(row.id);
        advance(turnsFor(0.1f) + turnsFor(0.3f));
        // Emptied for each row, as the size check expects the line of this attack alone.
        clearSyncLog();
        const int32_t draws = srands;
        p->playAttackAnimation(it, 0.0f);
        EXPECT_EQ(srands, draws) << row.id;
        EXPECT_EQ(p->armsModel->getCurrentAnimationName(), row.attack) << row.id;
        ASSERT_EQ(getSyncLog().size(), 1u) << row.id;
        EXPECT_EQ(getSyncLog()[0], "player 0 do attack animation for equipment type " + std::to_string(row.id));
        EXPECT_FLOAT_EQ(p->recoil.x, 0.0f);
    }
}

// A weapon with a cooldown under 0.3 s keeps its idle animation and kicks the view instead. The
// kick takes exactly three synchronised draws; a different number would shift the random sequence
// for whatever draws next.
TEST_F(PlayerCharacterModelTest, AFastWeaponKicksTheViewWithThreeSynchronisedDraws)
{
    CharacterEquipmentObject* gun = hold(kMachineGun);
    advance(turnsFor(0.1f) + turnsFor(0.3f));
    ASSERT_LT(gun->weapon->coolDownDuration, 0.3f);
    const std::string idle = p->armsModel->getCurrentAnimationName();
    const int32_t draws = srands;
    p->playAttackAnimation(gun, 0.0f);
    EXPECT_EQ(srands, draws + 3);
    EXPECT_EQ(p->armsModel->getCurrentAnimationName(), idle);
    advance(2);
    // The size of the kick is random, so the test asks only that the sum is above zero after two
    // turns, and that the recoil is back near zero six turns later.
    EXPECT_GT(p->recoil.x + p->recoil.z, 0.0f);
    advance(turnsFor(0.15f));
    EXPECT_NEAR(p->recoil.x, 0.0f, 1e-4f);
    EXPECT_NEAR(p->recoil.y, 0.0f, 1e-4f);
    EXPECT_NEAR(p->recoil.z, 0.0f, 1e-4f);
}

// An item worn in slot 5 and a null item both return early. Neither may draw a random number or
// write to the sync log.
TEST_F(PlayerCharacterModelTest, OnlyItemsInTheHandsAnimate)
{
    p->slots[5] = getBuildableObject(kJumpPack, 0);
    auto* pack = dynamic_cast<CharacterEquipmentObject*>(p->slots[5]);
    ASSERT_NE(pack, nullptr);
    const int32_t draws = srands;
    p->playAttackAnimation(pack, 0.05f);
    p->playAttackAnimation(nullptr, 0.05f);
    EXPECT_EQ(srands, draws);
    EXPECT_TRUE(getSyncLog().empty());
}

// The lookup goes by the item on show, not by the selected one, so the shield has no model until
// the swap at the bottom of the movement.
TEST_F(PlayerCharacterModelTest, TheShownItemIsFoundByItsModel)
{
    hold(kRiotShield);
    EXPECT_EQ(p->getEquipmentModel(kRiotShield), nullptr);  // not shown until the hand is down
    advance(turnsFor(0.1f));
    EXPECT_EQ(p->getEquipmentModel(kRiotShield), p->addOnModel);
    EXPECT_EQ(p->getEquipmentModel(kPistol), nullptr);
}

// While climbing is set, the hand takes the climb pose but handReady stays false even after the
// full lowering and raising time.
TEST_F(PlayerCharacterModelTest, ClimbingHoldsOnWithAnEmptyHand)
{
    hold(kPistol);
    advance(turnsFor(0.1f) + turnsFor(0.3f));
    p->climbing = true;
    p->setHandItem("", p->selectedObject);
    advance(turnsFor(0.1f) + turnsFor(0.3f));
    EXPECT_EQ(p->armsModel->getCurrentAnimationName(), "climb");
    EXPECT_FALSE(p->handReady);
    // The hand model is left alone while climbing.
    p->updateHandModel();
    EXPECT_EQ(p->handIdleAnimation, "climb");
}

}  // namespace

namespace {

// The zoom follows the hand: it stays at 1 while the rifle comes up, takes the weapon's value once
// raised, and drops back as soon as another item is requested, before any turn passes. Only the
// local player's hand may change it, which is why player 2 is given the same rifle.
TEST_F(PlayerCharacterModelTest, AScopedWeaponZoomsTheOwnersViewOnceRaised)
{
    auto* world = new Environment();
    TerrainPlayerCharacter* other = player(2);
    hold(kSniperRifle);
    ASSERT_GT(p->selectedObject->weapon->zoom, 1.0f);
    EXPECT_FLOAT_EQ(world->zoom, 1.0f);
    advance(turnsFor(0.1f) + turnsFor(0.3f));
    EXPECT_FLOAT_EQ(world->zoom, p->selectedObject->weapon->zoom);
    // Another player's rifle leaves this device's view alone.
    other->selectedObject = p->selectedObject;
    other->setHandItem("x", other->selectedObject);
    EXPECT_FLOAT_EQ(world->zoom, p->selectedObject->weapon->zoom);
    hold(kPistol);
    EXPECT_FLOAT_EQ(world->zoom, 1.0f);
    delete world;
}

}  // namespace

namespace {

// The crouch tween is registered on the same character whose hand changes. If changing the item
// dropped every tween of that character, crouchFactor would stop short of 0.5.
TEST_F(PlayerCharacterModelTest, ChangingTheHandLeavesTheBodysOwnTweensRunning)
{
    turnTweens().tweenFloat(p, 0, &p->crouchFactor, true, 0.2f, 0.5f, 0.0f);
    hold(kPistol);
    advance(turnsFor(0.2f));
    EXPECT_FLOAT_EQ(p->crouchFactor, 0.5f);
}

}  // namespace
