/*
 * Checks a player character from construction to destruction: its starting values, built model,
 * view mode, hit points by level, starting equipment, name label and the links it must drop when
 * it goes. The constructor already reads the session, the network and the HUD, so tests set those
 * up before calling player. Release only takes effect for these checks after flushReleasedObjects,
 * so the two calls are made together before the results are read.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "PlayerCharacterTestWorld.h"
#include "game/app/Environment.h"
#include "game/items/CharacterEquipmentObject.h"
#include "game/world/GameAction.h"
#include "game/effects/MuzzleFlashEffects.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/services/IGameNetwork.h"

namespace {

class PlayerCharacterTest : public PlayerCharacterTestWorld {};

// Pins the state right after construction, before any equipment is given out: eight empty slots,
// slot 0 selected and nothing in the hand.
TEST_F(PlayerCharacterTest, ConstructionGivesThePlayersValues)
{
    TerrainPlayerCharacter* p = player(3);
    EXPECT_EQ(p->getClassName(), "TerrainPlayerCharacter");
    EXPECT_EQ(p->objectId, 3);
    EXPECT_EQ(p->playerNumber, 3);
    EXPECT_FALSE(p->isLocal);  // the local player is 0 without a network
    EXPECT_FLOAT_EQ(p->hp, 200.0f);
    EXPECT_FLOAT_EQ(p->maxHp, 200.0f);
    EXPECT_FLOAT_EQ(p->modelScale, 1.6f);
    EXPECT_EQ(p->playState, 1410);
    EXPECT_EQ(p->getViewMode(), 0);
    EXPECT_FLOAT_EQ(p->height, 80.0f);
    EXPECT_FLOAT_EQ(p->standingHeight, 80.0f);
    EXPECT_FLOAT_EQ(p->holdTime, 0.25f);
    EXPECT_FLOAT_EQ(p->lookHoldTimer, 0.1f);
    EXPECT_FLOAT_EQ(p->respawnTimer, -1.0f);
    EXPECT_EQ(p->characterLevel, 1);
    ASSERT_EQ(p->slots.size(), 8u);
    EXPECT_TRUE(std::all_of(p->slots.begin(), p->slots.end(), [](BuildableObject* o) { return !o; }));
    EXPECT_EQ(p->getSelectedSlot(), 0);
    EXPECT_EQ(p->getSelectedObject(), nullptr);

    // The held-item holder: hidden, scaled 1.2, still, in the right hand.
    ASSERT_NE(p->addOnModel, nullptr);
    EXPECT_FLOAT_EQ(p->addOnModel->alpha, 0.0f);
    EXPECT_FLOAT_EQ(p->addOnModel->scaleX, 1.2f);
    EXPECT_FALSE(p->addOnModel->isPlaying());
    ASSERT_NE(p->armsModel, nullptr);
    EXPECT_EQ(p->addOnModel->getParent(), p->armsModel);
    EXPECT_EQ(p->armsModel->getAttachmentPointName(p->addOnModel), "right hand");

    ASSERT_NE(p->muzzleFlash, nullptr);
    EXPECT_EQ(p->muzzleFlash->getParent(), p);
    ASSERT_NE(p->cameraMount, nullptr);
    EXPECT_EQ(p->cameraMount->getParent(), p);

    // The vectors are compared whole, so the order of the actions counts as well as their types;
    // adding an action to the character means adding it here at the same place.
    std::vector<int32_t> types;
    for (GameAction* action : p->gameActions)
        types.push_back(action->actionType);
    EXPECT_EQ(types, (std::vector<int32_t>{8, 9, 10, 11, 12, 13, 14, 17, 18, 20, 7, 21, 22}));
}

// Two characters are built but only one selection action may be queued, the local player's, with
// slot 0 as its parameter. The fixture opens one turn beforehand, so turnList.back() is there to
// be read.
TEST_F(PlayerCharacterTest, TheLocalPlayersCharacterAsksForItsSelectionOthersDoNot)
{
    TerrainPlayerCharacter* local = player(0);
    player(2);
    EXPECT_TRUE(local->isLocal);
    EXPECT_EQ(queued(18), (std::vector<float>{0.0f}));
    for (const TurnActionRecord& record : getTurnEngine().turnList.back().records) {
        EXPECT_EQ(record.ownerKind, ActionObjectCharacter);
        EXPECT_EQ(record.ownerId, local->objectId);
    }
}

// The factor is set before construction because the starting hit points are worked out there: 200
// * 0.5 = 100. It scales the gain from a level too, so level 2 adds 10 * 0.5 = 5 and gives 105.
TEST_F(PlayerCharacterTest, HitPointsFollowTheSessionsFactor)
{
    gameState.characterHealthFactor = 0.5f;
    TerrainPlayerCharacter* p = player(1);
    EXPECT_FLOAT_EQ(p->hp, 100.0f);
    EXPECT_FLOAT_EQ(p->maxHp, 100.0f);
    p->setCharacterLevel(2);
    EXPECT_FLOAT_EQ(p->maxHp, 105.0f);
}

// Each level is worth 10 hit points times the session's factor, and a change moves hp and maxHp by
// the same amount. From level 1 to 4 that is 3 * 10 = 30, so 200 becomes 230. From 4 to 1 it is
// -30: 20 would fall to -10 and is held at 1, while maxHp drops to 170.
TEST_F(PlayerCharacterTest, CharacterLevelMovesHitPointsButNeverBelowOne)
{
    struct Row {
        float factor;
        float hpBefore;
        int32_t from;
        int32_t to;
        float hp;
        float maxHp;
    };
    const Row rows[] = {
        {1.0f, 200.0f, 1, 4, 230.0f, 230.0f},
        {1.0f, 200.0f, 4, 4, 200.0f, 200.0f},  // the same level changes nothing
        {1.0f, 20.0f, 4, 1, 1.0f, 170.0f},
        {0.5f, 100.0f, 1, 3, 110.0f, 110.0f},
        {0.25f, 50.0f, 1, 2, 52.0f, 52.0f},  // 2.5 cut to 2
    };
    for (const Row& row : rows) {
        gameState.characterHealthFactor = row.factor;
        TerrainPlayerCharacter* p = player(1);
        // The fields are set by hand so that a row can start from any level; maxHp starts at the
        // level 1 amount whatever the row's from says, which is why the third row ends at 200 -
        // 30.
        p->characterLevel = row.from;
        p->maxHp = 200.0f * row.factor;
        p->hp = row.hpBefore;
        p->setCharacterLevel(row.to);
        EXPECT_FLOAT_EQ(p->hp, row.hp) << row.from << " -> " << row.to << " at " << row.factor;
        EXPECT_FLOAT_EQ(p->maxHp, row.maxHp) << row.from << " -> " << row.to << " at " << row.factor;
        EXPECT_EQ(p->characterLevel, row.to);
    }
}

// Survival and co-op give the same eight objects and ignore the chosen weapon. The arena fills
// five slots, puts the chosen weapon in slot 4 and locks it there; with no choice, or an id the
// catalogue lacks, the weapon is 204.
TEST_F(PlayerCharacterTest, StartingEquipmentByMode)
{
    struct Row {
        int32_t mode;
        int32_t chosenWeapon;
        std::vector<int32_t> ids;  // -1 empty
    };
    const Row rows[] = {
        {GameModeSurvival, -1, {35, 56, 70, 72, 200, 35, 56, 70}},
        {GameModeCoOp, 205, {35, 56, 70, 72, 200, 35, 56, 70}},
        {GameModeArena, 205, {35, 90, 93, 95, 205, -1, -1, -1}},
        {GameModeArena, -1, {35, 90, 93, 95, 204, -1, -1, -1}},
        {GameModeArena, 250, {35, 90, 93, 95, 204, -1, -1, -1}},  // names nothing in the catalogue
    };
    for (const Row& row : rows) {
        // Each row starts with a new set of objects, so holders and slot locks from the previous
        // row cannot carry over.
        freshCatalogue();
        gameState.gameMode = row.mode;
        gameState.chosenWeaponId = row.chosenWeapon;
        TerrainPlayerCharacter* p = player(0);
        p->setupDefaultEquipment();
        std::vector<int32_t> ids;
        for (BuildableObject* object : p->slots)
            ids.push_back(object ? object->catalogueId : -1);
        ASSERT_EQ(ids, row.ids) << "mode " << row.mode << ", weapon " << row.chosenWeapon;
        // Blocks fail the cast and are skipped; only equipment items record who holds them.
        for (BuildableObject* object : p->slots)
            if (auto* item = dynamic_cast<CharacterEquipmentObject*>(object))
                EXPECT_EQ(item->holder, p);
        EXPECT_EQ(p->slots[4]->lockedInSlot, row.mode == GameModeArena);
        // The character goes before the next freshCatalogue destroys its objects, because its
        // destruction still clears the holder of the items it carries.
        p->release(1);
        flushReleasedObjects();
    }
}

// The lock is enforced on both routes: canEquip refuses the swap and raises one alert, and
// setSlotObject with -1, which stands for no object, leaves the weapon in place.
TEST_F(PlayerCharacterTest, TheArenaWeaponCannotBeTakenOut)
{
    gameState.gameMode = GameModeArena;
    TerrainPlayerCharacter* p = player(0);
    p->setupDefaultEquipment();
    EXPECT_FALSE(p->canEquip(200, 4, true));
    EXPECT_EQ(alerts.texts, (std::vector<std::string>{"The object in this slot can't be unequipped!"}));
    p->setSlotObject(-1, 4);
    ASSERT_NE(p->getSlotObject(4), nullptr);
    EXPECT_EQ(p->getSlotObject(4)->catalogueId, 204);
}

// Construction has already built the model, so the second call to buildThirdPersonModel must
// change nothing. Comparing the child count as well as the pointers would catch a duplicate part
// added beside the old one.
TEST_F(PlayerCharacterTest, TheModelIsBuiltOnce)
{
    TerrainPlayerCharacter* p = player(1);
    EXPECT_EQ(p->getModelName(), "3rdperson_torso.vqb2");
    EXPECT_EQ(p->getCurrentAnimationName(), "idle");
    ASSERT_NE(p->headModel, nullptr);
    EXPECT_EQ(p->headModel->getModelName(), "3rdperson_head.vqb2");
    EXPECT_EQ(p->headModel->getParent(), p);
    // The same height as the head point that the fixture writes into the torso model.
    EXPECT_FLOAT_EQ(p->headModel->y, 60.0f);
    EXPECT_FLOAT_EQ(p->headModel->scaleX, 0.8f);
    ASSERT_NE(p->helmetModel, nullptr);
    EXPECT_EQ(p->helmetModel->getParent(), p->headModel);
    EXPECT_EQ(p->armsModel->getCurrentAnimationName(), "empty_idle");
    // The arms sit at a fixed share of the standing height, here 0.325 * 80 = 26.
    EXPECT_FLOAT_EQ(p->armsModel->y, 0.325f * 80.0f);

    const int32_t children = p->getNumChildren();
    TerrainModel* head = p->headModel;
    TerrainModel* arms = p->armsModel;
    p->buildThirdPersonModel();
    EXPECT_EQ(p->getNumChildren(), children);
    EXPECT_EQ(p->headModel, head);
    EXPECT_EQ(p->armsModel, arms);
}

TEST_F(PlayerCharacterTest, AChristmasGameWearsTheHat)
{
    // The theme is a global and matters only while the character is being built. It is put back
    // before the check, so a failure cannot leave it on for later tests.
    christmasTheme = true;
    TerrainPlayerCharacter* p = player(1);
    christmasTheme = false;
    EXPECT_EQ(p->helmetModel->getModelName(), "3rdperson_hat.vqb2");
}

// A null terrain must not stop the model or the equipment from being made. TearDown finds
// characters through the terrain's list, which cannot hold this one, so the test releases it
// itself.
TEST_F(PlayerCharacterTest, APreviewWithoutATerrainIsBuiltLikeAnyOther)
{
    auto* preview = new TerrainPlayerCharacter(nullptr, 2);
    EXPECT_EQ(preview->getModelName(), "3rdperson_torso.vqb2");
    EXPECT_EQ(preview->slots.size(), 8u);
    preview->setupDefaultEquipment();
    ASSERT_NE(preview->getSlotObject(4), nullptr);
    EXPECT_EQ(preview->getSlotObject(4)->catalogueId, 200);
    preview->release(1);
    flushReleasedObjects();
}

// Goes into mode 1 and back again, because each of these settings has to be undone on leaving
// first person; a head left at alpha 0 would be missing from the outside view.
TEST_F(PlayerCharacterTest, FirstPersonHidesTheHeadAndDrawsTheHandOnTop)
{
    TerrainPlayerCharacter* p = player(0);
    p->setViewMode(1);
    EXPECT_FLOAT_EQ(p->headModel->alpha, 0.0f);
    EXPECT_TRUE(p->armsModel->ownDrawOnTop);
    EXPECT_TRUE(p->muzzleFlash->ownDrawOnTop);
    EXPECT_EQ(p->armsModel->getCullingMode(), 1);
    p->setViewMode(0);
    EXPECT_FLOAT_EQ(p->headModel->alpha, 1.0f);
    EXPECT_FALSE(p->armsModel->ownDrawOnTop);
    EXPECT_FALSE(p->muzzleFlash->ownDrawOnTop);
    EXPECT_EQ(p->armsModel->getCullingMode(), 0);
}

// The limit counts UTF-8 characters, not bytes, and a cut never splits a sequence. Fourteen
// letters and one four-byte character make 15 characters in 18 bytes and are kept. In the broken
// row the two stray bytes count as one each, so AB, the two bytes and eleven letters make 15.
TEST_F(PlayerCharacterTest, NamesAreCutToWholeCharacters)
{
    struct Row {
        std::string text;
        std::string cut;
    };
    // The literals in the last row are split because a hex escape takes in as many hex digits as
    // follow it: joined up, the C, D, E and F after \x82 would be read as part of the number.
    const Row rows[] = {
        {"", ""},
        {"Short", "Short"},
        {"ExactlyFifteen!", "ExactlyFifteen!"},
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNO"},
        // Two bytes each: 15 characters are 30 bytes, not 15.
        {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4"
         "\xC3\xB6\xC3\xBC\xC3\xA4",
         "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4"
         "\xC3\xB6\xC3\xBC"},
        // Fourteen letters and a four-byte character fit; the next is cut whole.
        {"ABCDEFGHIJKLMN\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "ABCDEFGHIJKLMN\xF0\x9F\x98\x80"},
        {"ABCDEFGHIJKLMNO\xE2\x82\xAC", "ABCDEFGHIJKLMNO"},
        // A broken sequence counts byte by byte and swallows nothing after it.
        {"AB\xE2\x82" "CDEFGHIJKLMNOPQ", "AB\xE2\x82" "CDEFGHIJKLM"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TerrainPlayerCharacter::cutName(row.text, 15), row.cut) << row.text;
}

// The character keeps its full name; only the label is cut to 15 characters. Names and HUD are in
// place before the players are made, as the label is created during construction. The local player
// gets none.
TEST_F(PlayerCharacterTest, OtherPlayersCarryTheirNameOnTheHud)
{
    network.add(0, "Me");
    network.add(2, "\xC3\x84rger der Nachbarschaft");
    network.add(3, "The Third Player");
    auto* hud = new Controls();
    TerrainPlayerCharacter* local = player(0);
    TerrainPlayerCharacter* second = player(2);
    TerrainPlayerCharacter* third = player(3);
    EXPECT_EQ(second->name, "\xC3\x84rger der Nachbarschaft");
    EXPECT_EQ(local->nameLabel, nullptr);
    ASSERT_NE(second->nameLabel, nullptr);
    ASSERT_NE(third->nameLabel, nullptr);
    // The newest label is the HUD's first.
    EXPECT_EQ(hud->worldLabels, (std::vector<DisplayObject*>{third->nameLabel, second->nameLabel}));
    auto* text = dynamic_cast<TextField*>(second->nameLabel);
    ASSERT_NE(text, nullptr);
    // The font may draw the umlaut as a stand-in, but it gets all of its bytes.
    EXPECT_EQ(text->getText().size(), 16u);
    EXPECT_EQ(text->getText().substr(2), "rger der Nachb");
    EXPECT_EQ(dynamic_cast<TextField*>(third->nameLabel)->getText(), "The Third Playe");

    // A character that goes takes its label along; a HUD that goes first leaves none behind.
    second->release(1);
    flushReleasedObjects();
    EXPECT_EQ(hud->worldLabels, (std::vector<DisplayObject*>{third->nameLabel}));
    // Deleting the HUD must also clear the character's pointer, or the release in TearDown would
    // meet a label that no longer exists.
    delete hud;
    EXPECT_EQ(third->nameLabel, nullptr);
}

// No Controls object is made here, so even a player who is not local has to do without a label.
TEST_F(PlayerCharacterTest, WithoutAHudNoLabelIsMade)
{
    TerrainPlayerCharacter* p = player(4);
    EXPECT_EQ(p->nameLabel, nullptr);
}

// Three places point at the character: the environment, currentLocalCharacter and the holder of
// each item. All of them have to be cleared when it is destroyed, or they would dangle.
TEST_F(PlayerCharacterTest, DestructionLetsGoOfTheWorldLayerAndTheItems)
{
    auto* world = new Environment();
    currentEnvironment = world;
    TerrainPlayerCharacter* p = player(0);
    p->setupDefaultEquipment();
    world->addPlayerCharacter(p);
    currentLocalCharacter = p;
    ASSERT_EQ(world->localCharacter, p);
    // Fetched while the character still exists. The catalogue owns the pistol, so it outlives its
    // holder and can be read after the release.
    auto* pistol = dynamic_cast<CharacterEquipmentObject*>(p->getSlotObject(4));
    ASSERT_NE(pistol, nullptr);
    ASSERT_EQ(pistol->holder, p);

    p->release(1);
    flushReleasedObjects();
    EXPECT_EQ(world->localCharacter, nullptr);
    EXPECT_TRUE(world->playerCharacters.empty());
    EXPECT_EQ(currentLocalCharacter, nullptr);
    EXPECT_EQ(pistol->holder, nullptr);
    world->terrain = nullptr;  // the fixture's
    currentEnvironment = nullptr;
    delete world;
}

}  // namespace
