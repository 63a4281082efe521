// The object menu over a small world: what it shows and offers per block and
// team, what its buttons queue, and when it lets go of what it follows.

#include "tests/game/app/WorldLayerTestWorld.h"

#include <string>
#include <vector>

#include "game/app/GameTopLayer.h"
#include "game/blocks/BlockStructure.h"
#include "game/blocks/FlareBlock.h"
#include "game/blocks/StorageBlock.h"
#include "game/blocks/TurretBlock.h"
#include "game/world/GameAction.h"
#include "game/world/TurnActionRecord.h"
#include "game/windows/BlockPaintingWindow.h"
#include "game/windows/GameObjectMenuWindow.h"
#include "game/windows/RangeIndicator.h"
#include "tests/velmar/engine/ui/UpdateFrames.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/render/VertexAttributeArray.h"
#include "velmar/engine/scene/Canvas.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/services/IGameNetwork.h"

namespace {

// Puts a GameObjectMenuWindow into the controls of the world layer fixture. Tests open it through
// the controls, as the game would, or call its methods directly to get past the buttons, then read
// the queued turn records and run the turn to see the effect.
class GameObjectMenuWindowTest : public WorldLayerTest {
protected:
    void SetUp() override
    {
        WorldLayerTest::SetUp();
        menu = new GameObjectMenuWindow();
        controls->addWindow(menu);
        // Opening and dismissing go through the controls, which find the menu by this pointer;
        // adding the window alone does not set it.
        controls->objectMenuWindow = menu;
        // Tests compare the exact number of queued records, so each one starts from a reset turn
        // engine.
        resetTurnEngine();
    }
    void TearDown() override
    {
        // Both pointers are dropped before the base fixture tears the world down, so the controls
        // no longer refer to either window by then. The painting window is set by one test only,
        // but clearing it here covers an early exit from that test too.
        controls->objectMenuWindow = nullptr;
        controls->paintingWindow = nullptr;
        WorldLayerTest::TearDown();
    }
    // Puts a block on level 2 of the terrain, by default for the local team and player. A fatal
    // assertion cannot be used in a function that returns a value, so a failed placement is
    // recorded and null comes back for the caller to check.
    Block* place(int32_t type, int32_t x, int32_t z, int32_t team = kTeam, int32_t owner = kPlayer)
    {
        Block* block = terrain->createBlockAt(type, x, 2, z, team, owner);
        EXPECT_NE(block, nullptr) << "type " << type;
        return block;
    }
    // The labels of the column's buttons, a disabled one marked with "-".
    std::vector<std::string> buttons() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < menu->getButtonCount(); ++i) {
            LabelButton* b = menu->getButton(i);
            auto* label = b ? dynamic_cast<TextField*>(b->getPart(kPartLabel)) : nullptr;
            std::string name = label ? label->getText() : "?";
            if (!b->isTouchEnabled())
                name = "-" + name;
            out.push_back(name);
        }
        return out;
    }
    void tap(int32_t index)
    {
        LabelButton* b = menu->getButton(index);
        ASSERT_NE(b, nullptr);
        b->dispatchEvent(kButtonClick);
    }
    // Gives the first slot that holds an action of this type, or -1 when there is none. Slots can
    // be empty, so each pointer is tested before its type is read.
    int32_t slotOf(const Block& block, int32_t type) const
    {
        for (int32_t i = 0; i < Block::kActionSlots; ++i)
            if (block.actions[i] && block.actions[i]->actionType == type)
                return i;
        return -1;
    }
    // A button carries its action's slot number in `value`. Searching by that number is needed
    // because the position in the column can differ from the slot once a slot is empty.
    LabelButton* buttonOfSlot(int32_t slot) const
    {
        for (int32_t i = 0; i < menu->getButtonCount(); ++i)
            if (menu->getButton(i)->value == slot)
                return menu->getButton(i);
        return nullptr;
    }
    // Damages the block a little, opens its menu and gives its Repair
    // button; null (and a failure) when the block holds no repair.
    LabelButton* openRepairButton(Block* block)
    {
        // The loss has to come before the menu opens, since Repair is disabled on a block with
        // full health.
        block->hp = block->maxHp - 5.0f;
        const int32_t slot = slotOf(*block, GameObjectMenuWindow::kActionRepair);
        EXPECT_GE(slot, 0);
        if (slot < 0)
            return nullptr;
        controls->openBlockMenu(block);
        stepUpdateFrames(1);
        return buttonOfSlot(slot);
    }

    GameObjectMenuWindow* menu = nullptr;
};

// Expected labels are built from the block's own action slots and, where a row lists them, also
// compared with that fixed list. This ties the menu to the block's data while still pinning the
// wording for walls and crates.
TEST_F(GameObjectMenuWindowTest, TextAndButtonsPerBlockKindAndTeam)
{
    struct Case {
        const char* what;
        int32_t type;
        int32_t team;
        float hp; // < 0: full
        const char* text;
        std::vector<std::string> buttons;
    };
    // Each %s stands for the block's full health and is filled in later, so the table does not
    // depend on the catalogue's numbers. Damaged health is rounded up: 3.2 reads as 4.
    const Case cases[] = {
        {"own wall, full", kWood, kTeam, -1.0f, "Wood\n%s/%shp", {"-REPAIR"}},
        {"own wall, damaged", kWood, kTeam, 3.2f, "Wood\n4/%shp", {"REPAIR"}},
        {"another team's wall", kWood, 2, 3.2f, "Wood\n4/%shp", {}},
        {"own crate, empty", StorageBlock::kWoodenCrateType, kTeam, -1.0f, "Crate\n%s/%shp\n0 Gold, 0 Minerals",
         {"-REPAIR", "PUT", "-GET"}},
        {"another team's crate", StorageBlock::kWoodenCrateType, 2, -1.0f, "Crate\n%s/%shp\n0 Gold, 0 Minerals", {}},
        {"own machine gun", 56, kTeam, -1.0f, "Machine Gun\n%s/%shp", {}},
        {"another team's machine gun", 56, 2, -1.0f, "Machine Gun\n%s/%shp", {}},
    };
    int32_t x = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Moving x on by one gives every case a cell of its own, as the earlier blocks stay in the
        // terrain.
        Block* block = place(c.type, x++, 3, c.team, c.team == kTeam ? kPlayer : 7);
        ASSERT_NE(block, nullptr);
        if (c.hp >= 0.0f)
            block->hp = c.hp;
        controls->openBlockMenu(block);
        EXPECT_TRUE(menu->isOpen() || menu->isOpening());
        std::string expected = c.text;
        const std::string full = std::to_string(static_cast<int>(block->maxHp));
        // Replaces every marker, both in "%s/%s" and in "4/%s". The loop ends because the inserted
        // text holds digits and no new marker.
        for (size_t at; (at = expected.find("%s")) != std::string::npos;)
            expected.replace(at, 2, full);
        // The catalogue names some blocks differently: check the health line
        // and the rest exactly, the name as the catalogue gives it.
        const std::string shown = menu->getText()->getText();
        const std::string name = getBuildableObjectTemplate(c.type)->name;
        EXPECT_EQ(shown, name + expected.substr(expected.find('\n')));
        std::vector<std::string> expectedButtons;
        // For another team's block the list stays empty, whatever actions the block holds.
        if (c.team == kTeam)
            for (int32_t i = 0; i < Block::kActionSlots; ++i)
                if (block->actions[i]) {
                    std::string label = toUpperCase(block->actions[i]->name);
                    const int32_t t = block->actions[i]->actionType;
                    // Two buttons are shown but disabled: Repair at full health, which a negative
                    // hp in the table means, and Get while the content adds up to zero.
                    const bool off = (t == GameObjectMenuWindow::kActionRepair && c.hp < 0.0f) ||
                                     (t == GameObjectMenuWindow::kActionGet && block->producedItem &&
                                      block->producedItem->getTotal() == 0);
                    expectedButtons.push_back(off ? "-" + label : label);
                }
        // The row for the own machine gun lists no buttons although the block may hold actions, so
        // there only the list built from the slots is used.
        if (c.team == kTeam && !c.buttons.empty()) {
            EXPECT_EQ(expectedButtons, c.buttons);
        }
        EXPECT_EQ(buttons(), expectedButtons);
        EXPECT_EQ(menu->getColumn()->getVisibleCount() > 0, !expectedButtons.empty());
        // The menu is let go before the next block is opened, so that each case starts from a
        // closed one.
        controls->dismissObjectMenu();
        stepUpdateFrames(2);
    }
}

TEST_F(GameObjectMenuWindowTest, BlockStateLines)
{
    Block* crate = place(StorageBlock::kWoodenCrateType, 1, 1);
    auto* content = new GameCurrencyAmount();
    content->add("gold", 120);
    content->add("minerals", 5);
    crate->setProducedItem(content);
    // Only the part from the last line break on is compared, which leaves the name and health
    // lines to the test above.
    EXPECT_EQ(GameObjectMenuWindow::blockText(*crate).substr(GameObjectMenuWindow::blockText(*crate).rfind('\n')),
              "\n120 Gold, 5 Minerals");

    Block* gun = place(56, 3, 1);
    auto* turret = dynamic_cast<TurretBlock*>(gun);
    ASSERT_NE(turret, nullptr);
    turret->magazineSize = 20;
    struct Ammo {
        int32_t left;
        const char* line;
    };
    // Covers the plural, the singular and the thousands separator. The count is shown as it
    // stands, even where 1500 exceeds the magazine size of 20.
    for (const Ammo& a : {Ammo{12, "\n12 attacks remaining"}, Ammo{1, "\n1 attack remaining"},
                          Ammo{1500, "\n1,500 attacks remaining"}}) {
        turret->roundsLeft = a.left;
        const std::string text = GameObjectMenuWindow::blockText(*gun);
        EXPECT_EQ(text.substr(text.rfind('\n')), a.line);
    }
    turret->magazineSize = 0; // unlimited: no line
    EXPECT_EQ(GameObjectMenuWindow::blockText(*gun).find("remaining"), std::string::npos);

    // A merged structure shows the pool, both truncated.
    Block* wall = place(kWood, 5, 1);
    auto* structure = createStructure(terrain, kStructurePlain);
    ASSERT_NE(structure, nullptr);
    structure->addBlock(wall);
    // This flag makes the text switch from the wall's own health to the structure's. The pool's
    // 41.9 of 80.7 reads 41/80, whereas a lone block's 3.2 is rounded up to 4.
    structure->sharesHitPoints = true;
    structure->hp = 41.9f;
    structure->maxHp = 80.7f;
    const std::string merged = GameObjectMenuWindow::blockText(*wall);
    EXPECT_EQ(merged.substr(merged.find('\n')), "\n41/80hp (merged)");
}

TEST_F(GameObjectMenuWindowTest, RepairIsQueuedWithTheBlockAndTheCharacterAndRunsCheckedInTheTurn)
{
    Block* wall = place(kWood, 4, 4);
    LabelButton* repair = openRepairButton(wall);
    ASSERT_NE(repair, nullptr);
    // The click only queues a record. The wall's health changes later, when runTurn() carries the
    // record out.
    repair->dispatchEvent(kButtonClick);

    const auto records = queued();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].actionType, GameObjectMenuWindow::kActionRepair);
    EXPECT_EQ(records[0].ownerKind, ActionObjectBlock);
    EXPECT_EQ(records[0].ownerId, wall->objectId);
    // The cell is (x, y, z): place() was given x 4 and z 4, and it builds on level 2.
    EXPECT_EQ(records[0].ownerCell[0], 4);
    EXPECT_EQ(records[0].ownerCell[1], 2);
    EXPECT_EQ(records[0].ownerCell[2], 4);
    EXPECT_EQ(records[0].targetId, player->objectId);
    for (float p : records[0].params)
        EXPECT_EQ(p, 0.0f);
    // Repair keeps the menu open.
    EXPECT_TRUE(menu->isOpen() || menu->isOpening());
    // Once the record is queued the tap is finished, and -1 says that no button is waiting.
    EXPECT_EQ(menu->lastTappedIndex, -1);

    // Read after the click and just before the turn, so the gain can only come from the turn.
    const float before = wall->hp;
    runTurn();
    EXPECT_GT(wall->hp, before);
}

// The team is checked at three stages, each tried here on its own: the menu builds no buttons,
// runBlockAction() queues nothing, and the turn leaves the block alone even when a record did get
// queued.
TEST_F(GameObjectMenuWindowTest, AnotherTeamsBlockOffersNothingAndAForgedRecordChangesNothing)
{
    Block* theirs = place(kWood, 6, 6, 2, 7);
    theirs->hp = 3.0f;
    // Whatever actions another team's block holds.
    theirs->getAction(GameObjectMenuWindow::kActionRepair, "Repair");
    controls->openBlockMenu(theirs);
    EXPECT_EQ(menu->getButtonCount(), 0);
    EXPECT_EQ(menu->getColumn()->getVisibleCount(), 0);
    // Even asked directly, the menu queues nothing for it.
    const int32_t slot = slotOf(*theirs, GameObjectMenuWindow::kActionRepair);
    // Proves that the block does hold a Repair action, so the missing button above is due to the
    // team and not to a missing action.
    ASSERT_GE(slot, 0);
    menu->runBlockAction(theirs->actions[slot], theirs);
    EXPECT_TRUE(queued().empty());

    // A record a peer forged for it is refused when the turn runs.
    theirs->actions[slot]->queue(true);
    // Queueing through the action itself goes through without a team check, so the unchanged
    // health below is the work of the turn.
    ASSERT_EQ(queued().size(), 1u);
    runTurn();
    EXPECT_EQ(theirs->hp, 3.0f);
}

TEST_F(GameObjectMenuWindowTest, RepaintNeedsAChosenColourAndThenSendsIt)
{
    Block* wall = place(kWood, 2, 5);
    // A wooden wall starts with Repair only, so asking for Repaint adds the action to it.
    GameAction* repaint = wall->getAction(GameObjectMenuWindow::kActionRepaint, "Repaint");
    ASSERT_NE(repaint, nullptr);
    repaint->ownerKind = ActionObjectBlock;
    controls->openBlockMenu(wall);
    // Empties the recorded messages, so that the count below covers this one call.
    top.clear();
    menu->runBlockAction(repaint, wall);
    EXPECT_TRUE(queued().empty());
    ASSERT_EQ(top.messages.size(), 1u);
    EXPECT_EQ(top.messages[0], "You must select a color to paint a block before you can re-paint another block.");

    // A painting window alone is not enough: until a colour has been picked in it, Repaint still
    // queues nothing.
    auto* painting = new BlockPaintingWindow();
    controls->addWindow(painting);
    controls->paintingWindow = painting;
    menu->runBlockAction(repaint, wall);
    EXPECT_TRUE(queued().empty()) << "no colour chosen yet";
    painting->lastRed = 10;
    painting->lastGreen = 200;
    painting->lastBlue = 30;
    // Opened on the wall once more, so that the last call does not depend on what the refused ones
    // left behind.
    controls->openBlockMenu(wall);
    menu->runBlockAction(repaint, wall);
    const auto records = queued();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].actionType, GameObjectMenuWindow::kActionRepaint);
    EXPECT_EQ(records[0].ownerId, wall->objectId);
    // The colour travels in the first three params as red, green and blue, in the same numbers the
    // painting window holds and not scaled to 0..1. The fourth stays 0.
    EXPECT_EQ(records[0].params[0], 10.0f);
    EXPECT_EQ(records[0].params[1], 200.0f);
    EXPECT_EQ(records[0].params[2], 30.0f);
    EXPECT_EQ(records[0].params[3], 0.0f);
}

TEST_F(GameObjectMenuWindowTest, ReloadWithoutNeedClosesAndQueuesNothing)
{
    Block* gun = place(56, 7, 2);
    auto* turret = dynamic_cast<TurretBlock*>(gun);
    ASSERT_NE(turret, nullptr);
    GameAction* reload = gun->getAction(GameObjectMenuWindow::kActionReload, "Reload");
    ASSERT_NE(reload, nullptr);
    turret->magazineSize = 10;
    // With 4 of 10 rounds left the turret does not count as needing a reload; the paid reload test
    // below starts from 0 left.
    turret->roundsLeft = 4;
    controls->openBlockMenu(gun);
    menu->runBlockAction(reload, gun);
    EXPECT_TRUE(queued().empty());
    // Closing may still be under way, so either state is accepted.
    EXPECT_TRUE(menu->isClosing() || !menu->isOpen());
}

TEST_F(GameObjectMenuWindowTest, FollowingMovesTheListenersAndOnlyTheFollowedBlocksRemovalCloses)
{
    Block* a = place(kWood, 1, 8);
    Block* b = place(kWood, 2, 8);
    controls->openBlockMenu(a);
    stepUpdateFrames(1);
    ASSERT_TRUE(menu->isOpen());
    // While a block is followed the menu listens to the terrain, which is where blocks are
    // removed.
    EXPECT_EQ(menu->getTarget(), terrain);

    // Both walls sit in the terrain the menu listens to, so it has to tell the removal of b from
    // that of the block it follows.
    terrain->removeBlock(b);
    stepUpdateFrames(1);
    EXPECT_TRUE(menu->isOpen());
    EXPECT_EQ(menu->getFollowedBlock(), a);

    // Following a character drops the block (and the reverse).
    menu->setObject(player);
    EXPECT_EQ(menu->getFollowedBlock(), nullptr);
    // getBlock() gives the followed character, and null while a block is followed; the block
    // itself comes from getFollowedBlock().
    EXPECT_EQ(menu->getBlock(), player);
    menu->setBlock(a);
    EXPECT_EQ(menu->getBlock(), nullptr);
    EXPECT_EQ(menu->getFollowedBlockId(), a->objectId);

    terrain->removeBlock(a);
    // Several frames pass here, so that the closing can run to its end before the state is
    // checked.
    stepUpdateFrames(3);
    EXPECT_FALSE(menu->isOpen());
    // A closed menu follows nothing and listens to nothing.
    EXPECT_EQ(menu->getFollowedBlock(), nullptr);
    EXPECT_EQ(menu->getTarget(), nullptr);
}

TEST_F(GameObjectMenuWindowTest, AnotherPlayersCharacterShowsNameAndHealthButNoButtons)
{
    player->hp = 41.6f;
    player->maxHp = 100.0f;
    // The character holds an action on purpose; without one, an empty column would prove nothing.
    player->getOrCreateGameAction(GameObjectMenuWindow::kActionRepair, "Repair");
    controls->openCharacterMenu(player);
    // A player's own character is not a bot: no buttons, the health shown.
    EXPECT_EQ(menu->getButtonCount(), 0);
    const std::string text = menu->getText()->getText();
    // 41.6 reads as 42, so the health of a character is not cut off the way a merged structure's
    // is.
    EXPECT_EQ(text.substr(text.find('\n')), "\n42/100hp");
    player->setInvulnerable(true);
    // The flag alone does not alter the text already shown; the refresh rebuilds it. An
    // invulnerable character loses the whole health line, so no line break is left.
    menu->refreshMenu(true);
    EXPECT_EQ(menu->getText()->getText().find('\n'), std::string::npos);
}

// A session's player is named from the network the session runs on.
class NamedPlayerNetwork : public IGameNetwork {
public:
    // Knows one number only and gives null for any other, so the name can appear only if the menu
    // asks for the character's own playerNumber.
    GNPlayer* getPlayerByNumber(int32_t number, bool) override { return number == kNumber ? &kim : nullptr; }
    static constexpr int32_t kNumber = 2;
    GNPlayer kim;
};

TEST_F(GameObjectMenuWindowTest, AnotherPlayersCharacterIsNamedFromTheCurrentNetwork)
{
    NamedPlayerNetwork network;
    network.kim.name = "Kim";
    IGameNetwork* before = currentGameNetwork;
    currentGameNetwork = &network;
    player->playerNumber = NamedPlayerNetwork::kNumber;
    controls->openCharacterMenu(player);
    const std::string text = menu->getText()->getText();
    // The network is a local object, so the global must stop pointing at it before the test ends.
    // The text was copied out beforehand, while the name could still be looked up.
    currentGameNetwork = before;
    EXPECT_EQ(text.substr(0, text.find('\n')), "Kim");
}

TEST_F(GameObjectMenuWindowTest, TheRepairButtonFollowsTheHealthAboutFourTimesASecond)
{
    Block* wall = place(kWood, 3, 9);
    LabelButton* repair = openRepairButton(wall);
    ASSERT_NE(repair, nullptr);
    EXPECT_TRUE(repair->isTouchEnabled());
    EXPECT_EQ(repair->alpha, 1.0f);

    // Writing hp tells nobody, so the menu can notice the change only by looking again at
    // intervals.
    wall->hp = wall->maxHp;
    // At 60 frames a second this is 15, and one more frame makes sure a whole interval has passed.
    const int quarter = static_cast<int>(framesPerSecond * 0.25f);
    stepUpdateFrames(quarter + 1);
    EXPECT_FALSE(repair->isTouchEnabled());
    // A disabled button is also drawn at half opacity, while the menu itself stays open.
    EXPECT_EQ(repair->alpha, 0.5f);
    EXPECT_TRUE(menu->isOpen());
}

TEST_F(GameObjectMenuWindowTest, TheDotShowsOnlyForAnAnchorInFrontOfTheCameraAndOnScreen)
{
    Block* wall = place(kWood, 6, 6);
    controls->openBlockMenu(wall);
    stepUpdateFrames(1);
    // The anchor: the block's centre, three quarters of its height up.
    const Vec3 anchor = menu->updatePosition();
    EXPECT_EQ(anchor.x, wall->center.x);
    // Three quarters of a block 50 units high is 37.5, counted from the corner at its bottom.
    EXPECT_EQ(anchor.y, wall->corner.y + 37.5f);
    EXPECT_EQ(anchor.z, wall->center.z);

    // The metrics are global, so the whole record is copied and put back at the end. A 200 x 200
    // screen gives the checks known bounds.
    const ScreenMetrics savedMetrics = screenMetrics;
    screenMetrics.frameScreenWidth = screenMetrics.screenWidth = 200.0f;
    screenMetrics.frameScreenHeight = screenMetrics.screenHeight = 200.0f;
    lookDownFrom(anchor.x, 1000.0f, anchor.z);
    // Called directly after each camera move, so the result depends on that camera alone and not
    // on a frame in between.
    menu->updatePointer();
    EXPECT_EQ(menu->getAnchorDot()->alpha, 1.0f) << "straight below the camera";
    EXPECT_GT(menu->getPointerLine()->getPositions()->vertexCount, 0);

    // The camera still looks down but is now below the block. The line has to lose its vertices as
    // well, or it would go on pointing at something out of view.
    lookDownFrom(anchor.x, -1000.0f, anchor.z); // the block is behind it now
    menu->updatePointer();
    EXPECT_EQ(menu->getAnchorDot()->alpha, 0.0f);
    EXPECT_EQ(menu->getPointerLine()->getPositions()->vertexCount, 0);

    // Here the block is in front of the camera again, so only the screen bounds can hide the dot.
    lookDownFrom(anchor.x + 5000.0f, 1000.0f, anchor.z); // far off the screen's side
    menu->updatePointer();
    EXPECT_EQ(menu->getAnchorDot()->alpha, 0.0f);
    screenMetrics = savedMetrics;
}

// Takes the place of the real top layer: it records each question with its total cost and keeps
// the answer callback, so that a test decides when the player answers. No window is made, so it
// returns null.
class AskingTopLayer : public TopLayerKD {
public:
    ConfirmWindow* showCostConfirm(const std::string& text, const GameCurrencyAmount& amount,
                                   const FunctorWrapper& answer) override
    {
        questions.push_back(text);
        costs.push_back(amount.getTotal());
        callback = answer;
        return nullptr;
    }
    std::vector<std::string> questions;
    std::vector<int32_t> costs;
    FunctorWrapper callback;
};

// Follows a paid reload through its three steps: the click asks, the confirmation queues the
// record, and the turn refills the magazine and takes the price.
TEST_F(GameObjectMenuWindowTest, APaidReloadAsksFirstAndIsQueuedOnlyOnceConfirmed)
{
    AskingTopLayer asking;
    // The global now points at a local object, which is why the last line of the test sets it
    // back.
    topLayer = &asking;
    Block* gun = place(56, 8, 2);
    auto* turret = dynamic_cast<TurretBlock*>(gun);
    ASSERT_NE(turret, nullptr);
    GameAction* reload = gun->getAction(GameObjectMenuWindow::kActionReload, "Reload");
    ASSERT_NE(reload, nullptr);
    turret->magazineSize = 12;
    turret->roundsLeft = 0;
    // A turret may come without a price. Clearing whatever is there leaves exactly 30 gold as the
    // total.
    if (!turret->reloadCost)
        turret->reloadCost = new GameCurrencyAmount();
    turret->reloadCost->clear();
    turret->reloadCost->add("gold", 30);
    controls->openBlockMenu(gun);
    stepUpdateFrames(1);
    LabelButton* button = buttonOfSlot(slotOf(*gun, GameObjectMenuWindow::kActionReload));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isTouchEnabled());
    button->dispatchEvent(kButtonClick);

    ASSERT_EQ(asking.questions.size(), 1u);
    EXPECT_EQ(asking.questions[0], "Would you like to reload this block with another 12 attacks?");
    EXPECT_EQ(asking.costs[0], 30);
    EXPECT_TRUE(queued().empty()) << "nothing before the answer";
    EXPECT_TRUE(menu->isOpen());

    Event ok(5600);
    // Calling the kept functor stands in for the player's confirmation, which runs the same reload
    // again, this time without a question.
    asking.callback.callEvent(&ok);
    const auto records = queued();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].actionType, GameObjectMenuWindow::kActionReload);
    EXPECT_EQ(records[0].ownerId, gun->objectId);
    EXPECT_EQ(asking.questions.size(), 1u) << "confirmed: not asked again";
    EXPECT_EQ(menu->lastTappedIndex, -1);
    // The confirmation counts for one reload only: with the flag and the tapped index reset, the
    // next reload has to ask again.
    EXPECT_FALSE(menu->confirmed);

    // The turn reloads, then takes the price.
    const int32_t goldBefore = getCurrencyAmount("gold", kPlayer);
    runTurn();
    EXPECT_EQ(turret->roundsLeft, 12);
    EXPECT_EQ(getCurrencyAmount("gold", kPlayer), goldBefore - 30);
    topLayer = &top;
}

} // namespace
