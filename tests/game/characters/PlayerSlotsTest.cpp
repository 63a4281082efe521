/*
 * Exercises how a player character's eight slots are filled, searched, emptied and selected, and
 * what follows from that. Most tests go through setSlotObject, then read back the item's holder,
 * the character's stats, its worn models and its lights, and take the item out again to see all of
 * it undone. The lookup and equip-rule tests write the slots directly instead, so no such side
 * effects mix in. Player 0 stands for this device's own player, and players 2 and 3 show that
 * alerts and queued selections stay limited to the owner.
 */
#include <gtest/gtest.h>

#include "PlayerCharacterTestWorld.h"
#include "game/items/CharacterEquipmentObject.h"
#include "game/world/TerrainLight.h"

namespace {

constexpr int32_t kConcrete = 35;
constexpr int32_t kPistol = 200;
constexpr int32_t kShotgun = 203;
constexpr int32_t kArmor = 212;     // worn on the body, passive
constexpr int32_t kJumpPack = 214;  // exclusive on the back
constexpr int32_t kJetPack = 215;   // exclusive on the back
constexpr int32_t kSpotlight = 224;

class PlayerSlotsTest : public PlayerCharacterTestWorld {
protected:
    void SetUp() override
    {
        PlayerCharacterTestWorld::SetUp();
        p = player(0);
    }

    // Fills the slots directly, as saved equipment would.
    void fill(const std::vector<int32_t>& ids)
    {
        // A negative id leaves its slot null, and slots past the end of the list keep what they
        // had. Writing the slots goes round setSlotObject, so no holder, stats or model change
        // here.
        for (size_t i = 0; i < ids.size() && i < p->slots.size(); ++i)
            p->slots[i] = ids[i] < 0 ? nullptr : getBuildableObject(ids[i], 0);
    }

    CharacterEquipmentObject* item(int32_t id) { return getEquipmentObject(id, 0); }

    TerrainPlayerCharacter* p = nullptr;
};

TEST_F(PlayerSlotsTest, LookupsSearchFromTheGivenSlot)
{
    fill({kConcrete, -1, kConcrete, -1, kArmor, kPistol, -1, kShotgun});
    // The start slot itself counts, and the search does not wrap: from 0 the first gap is 1, from
    // 2 it is 3, and from 7, which holds the shotgun, the result is -1 although slots 1, 3 and 6
    // are empty.
    EXPECT_EQ(p->findEmptySlot(0), 1);
    EXPECT_EQ(p->findEmptySlot(2), 3);
    EXPECT_EQ(p->findEmptySlot(7), -1);
    // Armour is worn, not held.
    EXPECT_EQ(p->findSlotFrom(4), 5);
    EXPECT_EQ(p->findSlotFrom(6), 7);
    EXPECT_EQ(p->findSlotOfObject(kConcrete, 0), 0);
    // Starting at 1 passes over the copy in slot 0 and finds the one in slot 2; starting at 3
    // finds neither.
    EXPECT_EQ(p->findSlotOfObject(kConcrete, 1), 2);
    EXPECT_EQ(p->findSlotOfObject(kConcrete, 3), -1);
    EXPECT_TRUE(p->hasObjectEquipped(kShotgun));
    EXPECT_FALSE(p->hasObjectEquipped(kJetPack));
    // The indexes just outside 0 to 7 give null, so callers may pass an unchecked slot number.
    EXPECT_EQ(p->getSlotObject(-1), nullptr);
    EXPECT_EQ(p->getSlotObject(8), nullptr);
    EXPECT_EQ(p->getSlotObject(5), getBuildableObject(kPistol, 0));
}

TEST_F(PlayerSlotsTest, EquipRulesWithTheirMessages)
{
    // One question to canEquip: with these slots filled (-1 for empty), may this id go into this
    // slot, and which alert comes with a refusal.
    struct Row {
        const char* what;
        std::vector<int32_t> slots;
        int32_t id;
        int32_t slot;
        bool allowed;
        std::string alert;  // empty: none
    };
    // Duplicates are judged by where the other copy sits. A jet pack in slot 4 blocks a second one
    // in slot 6, yet a pistol in slot 2, in the first group, does not block slot 5. A back item
    // conflicts with another back item unless the new one takes over that very slot.
    const std::vector<Row> rows = {
        {"outside the slots", {}, kPistol, 8, false, ""},
        {"a block anywhere", {-1, -1, -1, -1, kPistol}, kConcrete, 5, true, ""},
        {"the same block twice", {-1, -1, kConcrete}, kConcrete, 5, true, ""},
        {"a second copy of an item", {-1, -1, -1, -1, kJetPack}, kJetPack, 6, false,
         "You already have this object equipped!"},
        {"a second back item", {-1, -1, -1, -1, kJumpPack}, kJetPack, 6, false,
         "You must remove or replace your Jump Pack to equip this object."},
        {"replacing the back item in its own slot", {-1, -1, -1, -1, kJumpPack}, kJetPack, 4, true, ""},
        {"an item also kept in the first group", {-1, -1, kPistol}, kPistol, 5, true, ""},
        {"an unknown id", {}, 250, 5, true, ""},
    };
    for (const Row& row : rows) {
        // Needed because fill leaves slots beyond its list alone; without it a row would inherit
        // items from the row before.
        p->slots.assign(8, nullptr);
        fill(row.slots);
        alerts.texts.clear();
        EXPECT_EQ(p->canEquip(row.id, row.slot, true), row.allowed) << row.what;
        const std::vector<std::string> expected = row.alert.empty() ? std::vector<std::string>{}
                                                                    : std::vector<std::string>{row.alert};
        EXPECT_EQ(alerts.texts, expected) << row.what;
        alerts.texts.clear();
        // With the last argument false the answer must stay the same, but a refusal raises no
        // alert.
        EXPECT_EQ(p->canEquip(row.id, row.slot, false), row.allowed) << row.what;
        EXPECT_TRUE(alerts.texts.empty()) << row.what;
    }
}

TEST_F(PlayerSlotsTest, OnlyTheOwnerHearsAboutItsOwnItems)
{
    TerrainPlayerCharacter* other = player(2);
    other->slots[4] = getBuildableObject(kJetPack, 2);
    // The same duplicate that raises an alert for player 0 is refused here as well, but silently.
    EXPECT_FALSE(other->canEquip(kJetPack, 5, true));
    EXPECT_TRUE(alerts.texts.empty());
}

TEST_F(PlayerSlotsTest, PuttingAnItemMovesItsStatsModelAndHolder)
{
    CharacterEquipmentObject* armour = item(kArmor);
    // The totals are set by hand so that the expected changes in hp, armour and speed are known
    // numbers.
    armour->modificationTotals->hpBonus = 40;
    armour->modificationTotals->armorBonus = 0.25f;
    armour->modificationTotals->speedAdjustment = -0.5f;
    const float hp = p->hp;

    p->setSlotObject(kArmor, 5);
    EXPECT_EQ(p->getSlotObject(5), armour);
    EXPECT_EQ(armour->holder, p);
    EXPECT_FLOAT_EQ(p->hp, hp + 40.0f);
    EXPECT_FLOAT_EQ(p->maxHp, hp + 40.0f);
    EXPECT_FLOAT_EQ(p->armor, 0.25f);
    EXPECT_FLOAT_EQ(p->speedModifier, -0.5f);
    TerrainModel* worn = p->getEquipmentModel(kArmor);
    ASSERT_NE(worn, nullptr);
    EXPECT_EQ(worn->getModelName(), "human_equip_bodyarmor.vqb2");
    EXPECT_EQ(worn->getParent(), p);
    EXPECT_EQ(p->getAttachmentPointName(worn), "body");

    // Replacing the armour in its slot has to take back exactly what it gave: the 40 extra hp go
    // from both hp and maxHp, and armour and speed return to zero.
    p->setSlotObject(kPistol, 5);
    EXPECT_EQ(armour->holder, nullptr);
    EXPECT_FLOAT_EQ(p->hp, hp);
    EXPECT_FLOAT_EQ(p->maxHp, hp);
    EXPECT_FLOAT_EQ(p->armor, 0.0f);
    EXPECT_FLOAT_EQ(p->speedModifier, 0.0f);
    EXPECT_EQ(p->getEquipmentModel(kArmor), nullptr);
    EXPECT_TRUE(p->wornModels.empty());
    // Held items are shown by the hand, not as worn models.
    EXPECT_EQ(item(kPistol)->holder, p);
}

TEST_F(PlayerSlotsTest, AnItemKeptInAnotherSlotStaysHeldAndWorn)
{
    p->setSlotObject(kArmor, 2);
    p->setSlotObject(kArmor, 5);
    TerrainModel* worn = p->getEquipmentModel(kArmor);
    ASSERT_NE(worn, nullptr);
    // Slot 5 still has the armour, so holder and model must survive, and the model must be the
    // same object rather than a rebuilt one. Both go when slot 5, the last to hold it, is emptied.
    p->setSlotObject(kConcrete, 2);
    EXPECT_EQ(item(kArmor)->holder, p);
    EXPECT_EQ(p->getEquipmentModel(kArmor), worn);
    p->setSlotObject(-1, 5);
    EXPECT_EQ(item(kArmor)->holder, nullptr);
    EXPECT_EQ(p->getEquipmentModel(kArmor), nullptr);
}

TEST_F(PlayerSlotsTest, ALockedSlotKeepsItsObject)
{
    fill({-1, -1, -1, -1, kPistol});
    p->slots[4]->lockedInSlot = true;
    // The lock holds against a replacement as well as against emptying with -1.
    p->setSlotObject(kShotgun, 4);
    EXPECT_EQ(p->getSlotObject(4)->catalogueId, kPistol);
    p->setSlotObject(-1, 4);
    EXPECT_EQ(p->getSlotObject(4)->catalogueId, kPistol);
}

TEST_F(PlayerSlotsTest, EmptyingTheSelectedSlotSelectsItAgain)
{
    p->setSlotObject(kPistol, 0);
    // Drops the records queued up to now, so that queued(18) below lists just what emptying the
    // slot adds.
    getTurnEngine().turnList.back().records.clear();
    p->setSlotObject(-1, 0);
    EXPECT_EQ(p->getSlotObject(0), nullptr);
    EXPECT_EQ(queued(18), (std::vector<float>{0.0f}));
    // Another slot changes no selection.
    p->setSlotObject(kShotgun, 6);
    // Still the single entry from before: filling slot 6 queued no second selection.
    EXPECT_EQ(queued(18), (std::vector<float>{0.0f}));
}

TEST_F(PlayerSlotsTest, SelectingQueuesTheTurnActionForTheOwnerOnly)
{
    getTurnEngine().turnList.back().records.clear();
    p->selectSlot(5);
    TerrainPlayerCharacter* other = player(3);
    other->selectSlot(2);
    // The 2 chosen by player 3 is absent, since a selection made by another player's character is
    // not queued from this device.
    EXPECT_EQ(queued(18), (std::vector<float>{5.0f}));
}

TEST_F(PlayerSlotsTest, LightsComeAndGoWithTheirItems)
{
    CharacterEquipmentObject* spotlight = item(kSpotlight);
    const size_t lights = terrain->lights.size();
    // The second round shows that the light can be made again after the count has dropped back to
    // zero.
    for (int round = 0; round < 2; ++round) {
        p->setSlotObject(kSpotlight, 6);
        EXPECT_EQ(p->lightCount, 1);
        ASSERT_NE(p->aimLight, nullptr);
        EXPECT_EQ(terrain->lights.size(), lights + 1);
        p->setSlotObject(-1, 6);
        EXPECT_EQ(p->lightCount, 0);
        EXPECT_EQ(p->aimLight, nullptr);
        // The terrain's list is compared after the flush, because a released light may stay in it
        // until then.
        flushReleasedObjects();
        EXPECT_EQ(terrain->lights.size(), lights);
    }
    EXPECT_EQ(spotlight->holder, nullptr);
}

TEST_F(PlayerSlotsTest, AGunWithATacticalLightLightsOnlyWhileItsStatsApply)
{
    CharacterEquipmentObject* gun = item(kShotgun);
    ASSERT_NE(gun->installModification(1), nullptr);
    gun->applyModifications();
    ASSERT_TRUE(gun->areModificationsApplied());
    // Applying the stats twice counts two lights, so the first removal must leave the aim light
    // standing and the second takes it away.
    p->applyEquipmentStats(gun);
    p->applyEquipmentStats(gun);
    EXPECT_EQ(p->lightCount, 2);
    p->removeEquipmentStats(gun);
    EXPECT_NE(p->aimLight, nullptr);
    p->removeEquipmentStats(gun);
    EXPECT_EQ(p->aimLight, nullptr);
    EXPECT_EQ(p->lightCount, 0);
}

TEST_F(PlayerSlotsTest, TheBackpackMakesWayForABackItem)
{
    ASSERT_NE(p->getChildByName("custom_back"), nullptr);
    EXPECT_EQ(p->getAttachmentPointName(p->getChildByName("custom_back")), "body");
    p->setSlotObject(kJumpPack, 5);
    EXPECT_EQ(p->getChildByName("custom_back"), nullptr);
    TerrainModel* pack = p->getEquipmentModel(kJumpPack);
    ASSERT_NE(pack, nullptr);
    // The jump pack wears the jet model, without its box.
    EXPECT_EQ(pack->getModelName(), "human_equip_jetpack.vqb2");
    EXPECT_FLOAT_EQ(pack->scaleX, 0.8f);
    ASSERT_NE(pack->getPartState("Box083"), nullptr);
    EXPECT_EQ(pack->getPartState("Box083")->bytes[Model::PartState::kDrawn], 0);
    // Emptying the slot brings the backpack back, so the swap works in both directions.
    p->setSlotObject(-1, 5);
    EXPECT_NE(p->getChildByName("custom_back"), nullptr);
}

}  // namespace
