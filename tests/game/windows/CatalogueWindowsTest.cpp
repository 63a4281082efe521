// The catalogue tile and its info window, the attack-level and difficulty
// windows and the game button, driven as a player would.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "game/items/BuildableObject.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/progress/Achievement.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/AttackOptionsWindow.h"
#include "game/windows/BuildableObjectInfoWindow.h"
#include "game/windows/BuildableObjectListItem.h"
#include "game/windows/CurrencyLabels.h"
#include "game/windows/DifficultyWindow.h"
#include "game/windows/GameButton.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"
#include "tests/game/windows/UiFramesSupport.h"
#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/ui/DropDown.h"
#include "velmar/engine/ui/ScrollPane.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/services/ITwitter.h"

namespace {

// The alerts the windows raise, by text or by key.
class RecordingTop : public TopLayer {
public:
    // Records the text and hands back a null window, so no alert is drawn and the code under test
    // has to carry on without one.
    AlertWindow* showAlertMessage(const std::string& text, int32_t) override
    {
        texts.push_back(text);
        return nullptr;
    }
    // Kept apart from the plain texts, so a test can tell an alert raised by key from one whose
    // wording was built by the window.
    AlertWindow* showKeyedAlertMessage(const std::string& key, int32_t) override
    {
        keys.push_back(key);
        return nullptr;
    }
    // Alerts in the order they were raised. The list lives as long as the fixture, so a count
    // covers the whole test so far.
    std::vector<std::string> texts;
    // The game button test clears this list before each case; without that, the key of one case
    // would be counted in the next.
    std::vector<std::string> keys;
};

// A catalogue entry whose stats text the test sets.
class Entry : public BuildableObject {
public:
    // The name is a default that the info window test expects in the title; a test that needs
    // other wording overwrites it, as the unlocking test does.
    explicit Entry(int32_t id) : BuildableObject(id) { name = "Concrete Wall"; }
    // The flag is ignored: the text is the same whichever form the window asks for. An empty text
    // stands for an entry without stats.
    std::string getDescription(bool) override { return stats; }
    std::string stats;
};

// A screen, a top layer, one open turn and a player at level 5 with a
// barracks at level 2.
class CatalogueWindowsTest : public UITest {
protected:
    // Puts the globals that the windows read into a known state. The cases below are written
    // against these values, so changing a level here shifts their limits.
    void SetUp() override
    {
        UITest::SetUp();
        registerUiFrames();
        // The frames are laid side by side in one row of the atlas, each starting where the last
        // one ended: x runs 0, 14, 32, 132, 152, 268.
        float x = 0.0f;
        for (const auto& [frame, w, h] : std::vector<std::tuple<const char*, float, float>>{
                 {"ui_icon_lock", 14.0f, 16.0f},
                 {"ui_icon_buy", 18.0f, 16.0f},
                 {"ui_drop_down_button", 100.0f, 26.0f},
                 {"icon_small", 20.0f, 20.0f},
                 {"icon_wide", 116.0f, 58.0f},
                 {"icon_tinted", 30.0f, 30.0f}}) {
            addTextureFrame(frame, "ui_test_atlas.png", w, h, x, 300.0f, 1.0f);
            x += w;
        }
        // Holds the stand-in atlas: it would be unloaded with its last sprite.
        atlasKeeper = new Sprite("ui_icon_lock", 0.0f, 0.0f);
        // The top layer is a global pointer, and the recording one is a member of this fixture.
        // The old pointer is kept so that TearDown can put it back before the member is destroyed.
        previousTop = topLayer;
        topLayer = &top;
        resetTurnEngine();
        // One turn is added after the reset, so that the actions queued by the windows have an
        // entry to land in; queued() reads them back from there.
        getTurnEngine().turnList.emplace_back();
        resetCurrentPlayer();
        gameState = GameStateRecord();
        // An entry that asks for level 5 is still within reach and one that asks for 6 is not. The
        // barracks level of 2 below is the matching limit for base levels.
        currentPlayerProfile().characterLevel = 5;
        gameState.baseLevel = 2;
        // Best waves are recorded per mode and difficulty, so the mode decides which record the
        // difficulty window looks at.
        gameState.gameMode = GameModeSurvival;
        difficulty = DifficultyNormal;
        // With costs switched off the info window hides its cost row, so the tests start with
        // costs on.
        setCostOverride(false);
    }
    void TearDown() override
    {
        // The dispatcher belongs to the class and not to one window, so listeners left on it would
        // still be called in the next test.
        Window::classDispatcher.removeAllEventListeners();
        resetTurnEngine();
        topLayer = previousTop;
        // The tests install networks and posting services that live on their own stack. Clearing
        // both globals keeps a later test from reaching an object that is gone.
        setGameNetwork(nullptr);
        setTwitter(nullptr);
        resetCurrentPlayer();
        gameState = GameStateRecord();
        difficulty = DifficultyNormal;
        delete atlasKeeper;
        UITest::TearDown();
    }
    // Collects copies of the records of one action type across the turns, in turn order and then
    // in the order they were queued. Being copies, they stay valid when the engine is reset or
    // more is queued.
    static std::vector<TurnActionRecord> queued(int32_t type)
    {
        std::vector<TurnActionRecord> found;
        for (const TurnEntry& turn : getTurnEngine().turnList)
            for (const TurnActionRecord& record : turn.records)
                if (record.actionType == type)
                    found.push_back(record);
        return found;
    }
    // Returns the pointer with its own type, so a test can create, add and keep a window in one
    // expression. No test here deletes a window that it has added.
    template <class W>
    W* add(W* window)
    {
        screen->addWindow(window);
        return window;
    }
    // The tile is built from the entry as it stands, so a test sets the entry's fields first. The
    // tile goes on reading the entry afterwards: a later change shows after refreshLock().
    BuildableObjectListItem* tile(BuildableObject* entry)
    {
        auto* item = new BuildableObjectListItem(entry);
        screen->addChild(item);
        return item;
    }

    RecordingTop top;
    TopLayer* previousTop = nullptr;
    Sprite* atlasKeeper = nullptr;
};

// ---- the catalogue tile ---------------------------------------------------------------

TEST_F(CatalogueWindowsTest, ATileMarksWhatStandsBetweenThePlayerAndTheEntry)
{
    // The first four values describe the entry; the rest is what the tile must show for a level 5
    // player with a level 2 barracks.
    struct Case {
        const char* what;
        bool unlocked, available;
        int32_t characterLevel, baseLevel;  // required
        const char* mark;                   // lock or buy icon, "" none
        const char* levelText;              // "" none
        bool usable;
    };
    // The marks have an order. A character level out of reach gives the lock, even when the entry
    // could also be bought. Otherwise an entry not unlocked or not available gives the buy icon.
    // Only when neither applies does a missing barracks level show as text: 3 is asked for, 2 is
    // there, so "B.3".
    const Case cases[] = {
        {"usable", true, true, 5, 2, "", "", true},
        {"locked by character level though available", true, true, 6, 0, "ui_icon_lock", "", false},
        {"not available in this battle: to buy", true, false, 1, 0, "ui_icon_buy", "", false},
        {"not unlocked: to buy", false, true, 1, 0, "ui_icon_buy", "", false},
        {"not available and the level too low: the lock wins", true, false, 9, 0, "ui_icon_lock", "", false},
        {"waiting for the barracks", true, true, 1, 3, "", "B.3", false},
        {"to buy and waiting for the barracks: the buy icon alone", false, true, 1, 3, "ui_icon_buy", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entry entry(35);
        // A real icon is needed here, since the test checks that a mark hides it and that it shows
        // in full without one.
        entry.iconName = "icon_wide";
        entry.unlocked = c.unlocked;
        entry.available = c.available;
        entry.requiredCharacterLevel = c.characterLevel;
        entry.requiredBaseLevel = c.baseLevel;
        BuildableObjectListItem* item = tile(&entry);
        EXPECT_EQ(item->isUsable(), c.usable);
        // With no mark expected the pointer itself must be null; a sprite that is merely invisible
        // would not pass.
        if (*c.mark == '\0') {
            EXPECT_EQ(item->lockIcon, nullptr);
        } else {
            ASSERT_NE(item->lockIcon, nullptr);
            EXPECT_EQ(item->lockIcon->getTextureName(), c.mark);
            EXPECT_FLOAT_EQ(item->lockIcon->alpha, 0.6f);
            // The tile is 60 wide and the mark sits in its right corner, 5 short of the edge. The
            // 14 wide lock lands at 60 - 14 - 1 - 4 = 41, the 18 wide buy icon at 37.
            EXPECT_FLOAT_EQ(item->lockIcon->x, 60.0f - item->lockIcon->width - 1.0f - 4.0f);
            EXPECT_FLOAT_EQ(item->lockIcon->y, 1.0f);
        }
        if (*c.levelText == '\0') {
            EXPECT_EQ(item->baseLevelText, nullptr);
        } else {
            ASSERT_NE(item->baseLevelText, nullptr);
            EXPECT_EQ(item->baseLevelText->getText(), c.levelText);
            // A newly built tile puts the text at 10 and prefixes it with "B."; refreshLock() uses
            // 9 and "L.", which the purchase test below checks.
            EXPECT_FLOAT_EQ(item->baseLevelText->y, 10.0f);
        }
        // Either kind of mark hides the icon. The icon sprite stays in place with alpha 0, so it
        // can be shown again later.
        const bool marked = *c.mark != '\0' || *c.levelText != '\0';
        EXPECT_EQ(item->iconSprite->alpha, marked ? 0.0f : 1.0f) << "a mark hides the icon";
        // The usable look, and the dimmed one.
        EXPECT_EQ(item->nameText->alpha, c.usable ? 1.0f : 0.4f);
        EXPECT_EQ(item->innerPanel->alpha, c.usable ? 1.0f : 0.0f);
        EXPECT_EQ(item->getBackground()->color, 0x283542);
        EXPECT_FLOAT_EQ(item->getBackground()->alpha, c.usable ? 0.6f : 0.3f);
        // The entry lives on the stack of this iteration and the tile refers to it, so the tile is
        // released and the release carried out before the entry goes out of scope.
        screen->removeChildAndRelease(item);
        flushReleasedObjects();
    }
}

// Uses one usable and one unavailable tile side by side to show that highlighting changes the
// first and leaves the second dimmed, and that a tile answers a tap in two ways, depending on
// where it lands.
TEST_F(CatalogueWindowsTest, AHighlightShowsOnUsableTilesOnlyAndTheQuestionMarkAsksForInformation)
{
    Entry usable(35);
    Entry locked(36);
    // Being unavailable is enough to make the tile unusable, though it stays tappable: the taps
    // below go to this tile.
    locked.available = false;
    BuildableObjectListItem* a = tile(&usable);
    BuildableObjectListItem* b = tile(&locked);
    a->setHighlighted(true);
    b->setHighlighted(true);
    EXPECT_EQ(a->getBackground()->color, 0xDFF3FF);
    EXPECT_FLOAT_EQ(a->getBackground()->alpha, 1.0f);
    EXPECT_EQ(b->getBackground()->color, 0x283542);
    EXPECT_FLOAT_EQ(b->getBackground()->alpha, 0.3f);
    // Taking the highlight off returns to the usable look at 0.6, not to the dimmed 0.3.
    a->setHighlighted(false);
    EXPECT_FLOAT_EQ(a->getBackground()->alpha, 0.6f);

    // A tap on the "?" asks for information; one elsewhere clicks the tile.
    EXPECT_EQ(b->infoButton->getLabelField()->getText(), "?");
    // Moved away from the first tile, which still lies at the origin and would otherwise be under
    // the same taps.
    b->setPosition(100.0f, 100.0f, 0.0f);
    // Brings the positions up to date after the move, so that the taps below are matched against
    // the tile's new place.
    DisplayObject::validateInvalidatedObjects();
    EventLog log;
    log.listenTo(b);
    // Position 110 is 10 inside the tile, on the question mark. The later tap at 140 is 40 inside,
    // clear of it.
    send(screen, record(InputEvent::kPress, 110.0f, 110.0f));
    send(screen, record(InputEvent::kTapRelease, 110.0f, 110.0f));
    std::vector<int32_t> events = log.take();
    EXPECT_EQ(std::count(events.begin(), events.end(), kCatalogueInfoRequestedEvent), 1);
    // The question mark keeps the tap to itself: the tile must not count as clicked as well, or
    // asking for information would also choose the entry.
    EXPECT_EQ(std::count(events.begin(), events.end(), kButtonClick), 0);
    send(screen, record(InputEvent::kPress, 140.0f, 140.0f));
    send(screen, record(InputEvent::kTapRelease, 140.0f, 140.0f));
    // take() hands over what was gathered since the last call, so these counts cover the second
    // tap alone.
    events = log.take();
    EXPECT_EQ(std::count(events.begin(), events.end(), kCatalogueInfoRequestedEvent), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), kButtonClick), 1);
}

// The entry's fields are changed by hand in place of a real purchase, and refreshLock() is then
// expected to compare them with what the tile shows.
TEST_F(CatalogueWindowsTest, AfterAPurchaseTheMarkFadesAndAMissingBarracksLevelReadsL)
{
    Entry entry(35);
    entry.iconName = "icon_wide";
    entry.available = false;
    // Asks for barracks level 4 while the player has 2, so a second obstacle is waiting behind the
    // buy icon.
    entry.requiredBaseLevel = 4;
    BuildableObjectListItem* item = tile(&entry);
    ASSERT_NE(item->lockIcon, nullptr);
    // The pointer is kept because the tile drops its own as soon as the fade starts, while the
    // sprite is still a child until the fade ends.
    Sprite* mark = item->lockIcon;
    EXPECT_EQ(item->baseLevelText, nullptr) << "no base-level text under a buy icon";

    // Nothing changed yet: the mark stays.
    item->refreshLock();
    EXPECT_EQ(item->lockIcon, mark);

    entry.available = true;
    item->refreshLock();
    // Cleared at once, before any frame has run. Code that looks at lockIcon therefore sees the
    // new state and not the fading picture.
    EXPECT_EQ(item->lockIcon, nullptr);
    ASSERT_NE(item->baseLevelText, nullptr);
    EXPECT_EQ(item->baseLevelText->getText(), "L.4");
    EXPECT_FLOAT_EQ(item->baseLevelText->y, 9.0f);
    EXPECT_EQ(item->iconSprite->alpha, 0.0f) << "the level text still hides the icon";
    // Thirty frames are enough for the fade to finish. After them the sprite may be gone, so the
    // test uses the kept pointer just as something to look for and reads nothing through it.
    frames(30);
    EXPECT_FALSE(item->containsChild(mark)) << "the faded mark is released";

    // Bought and nothing else missing: the icon shows again.
    Entry other(36);
    other.iconName = "icon_wide";
    other.available = false;
    BuildableObjectListItem* second = tile(&other);
    // Changed after the tile was built: the tile starts with a buy icon and has to turn usable
    // through the refresh alone.
    other.available = true;
    second->refreshLock();
    EXPECT_EQ(second->baseLevelText, nullptr);
    EXPECT_EQ(second->iconSprite->alpha, 1.0f);
    EXPECT_TRUE(second->isUsable());
    EXPECT_EQ(second->nameText->alpha, 1.0f);
}

// Four kinds of icon on a 60 by 60 tile: tinted ones are dimmed and fitted to the width, small
// ones stay in the corner, wide ones are scaled down and centred, and a missing one is hidden.
TEST_F(CatalogueWindowsTest, TileIconsAreTintedDimmedFittedOrTuckedIntoTheCorner)
{
    Entry tinted(40);
    tinted.iconName = "icon_tinted";
    tinted.tintedIcon = true;
    tinted.iconTint = 0xFF8040;
    BuildableObjectListItem* a = tile(&tinted);
    // 0.8 of each channel, truncated: 255 -> 204, 128 -> 102, 64 -> 51.
    EXPECT_EQ(a->iconSprite->color, 0xCC6633);
    // The 30 wide icon is enlarged to 58, which leaves 1 on each side of the 60 wide tile.
    EXPECT_FLOAT_EQ(a->iconSprite->width, 58.0f);
    EXPECT_FLOAT_EQ(a->iconSprite->x, 1.0f);

    Entry stone(53);
    stone.iconName = "icon_tinted";
    stone.tintedIcon = true;
    // White at 0.8 would come out as 0xCCCCCC, since 255 becomes 204. Expecting 112, 94, 71
    // instead shows that the entry's own tint is passed over for this id.
    stone.iconTint = 0xFFFFFF;
    EXPECT_EQ(tile(&stone)->iconSprite->color, (112 << 16) | (94 << 8) | 71) << "entries 52-55 have their own tint";

    Entry small(41);
    small.iconName = "icon_small";
    BuildableObjectListItem* c = tile(&small);
    EXPECT_EQ(c->iconSprite->color, 0x6DA3BE);
    // A 20 wide icon without a tint is not enlarged. It takes the corner place at x = 35, by the
    // same sum as the lock and buy marks.
    EXPECT_FLOAT_EQ(c->iconSprite->x, 60.0f - 20.0f - 1.0f - 4.0f);
    EXPECT_FLOAT_EQ(c->iconSprite->y, 1.0f);

    Entry wide(42);
    wide.iconName = "icon_wide";  // 116 x 58: halved to 58 x 29, centred
    BuildableObjectListItem* d = tile(&wide);
    EXPECT_FLOAT_EQ(d->iconSprite->scaleX, 0.5f);
    EXPECT_EQ(d->iconSprite->color, 0xFFFFFF);
    EXPECT_FLOAT_EQ(d->iconSprite->x, 1.0f);
    // The halved icon is 29 high, so it starts at (60 - 29) / 2 = 15.5.
    EXPECT_FLOAT_EQ(d->iconSprite->y, (60.0f - 29.0f) * 0.5f);

    Entry none(43);
    // Without an icon name the sprite still exists and is just invisible, so code working on the
    // tile may use it unchecked. The info window differs: there the pointer is null.
    EXPECT_EQ(tile(&none)->iconSprite->alpha, 0.0f);
}

// ---- the info window ------------------------------------------------------------------

TEST_F(CatalogueWindowsTest, TheInfoWindowDescribesTheEntryOrTheLevelItNeedsThenItsStats)
{
    struct Case {
        const char* what;
        int32_t requiredLevel;
        const char* stats;
        std::string text;
    };
    // The player is level 5, so an entry asking for 5 is described as usual. One asking for 7 has
    // its description replaced by the sentence about the level. Stats follow after a blank line,
    // and without stats no blank line is left at the end.
    const Case cases[] = {
        {"reachable, no stats", 5, "", "Walls the fortress."},
        {"reachable, with stats", 2, "Health: 40", "Walls the fortress.\n\nHealth: 40"},
        {"level too high: the sentence, then the stats", 7, "Health: 40",
         "Your character needs to be at least level 7 to use this object. You are currently level 5.\n\nHealth: 40"},
    };
    // One window serves all the cases, so each setObject() must also replace what the entry before
    // it left behind.
    auto* window = add(new BuildableObjectInfoWindow());
    EXPECT_EQ(window->width, 320.0f);
    EXPECT_EQ(window->height, 192.0f);
    EXPECT_EQ(window->getChildIndex(window->pane), 1);
    int32_t id = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entry entry(id++);
        entry.description = "Walls the fortress.";
        entry.requiredCharacterLevel = c.requiredLevel;
        entry.stats = c.stats;
        window->setObject(&entry);
        EXPECT_EQ(window->nameText->getText(), "Concrete Wall");
        EXPECT_EQ(window->descriptionText->getText(), c.text);
        // The text is revealed gradually, yet getText() already gives the whole of it; that is why
        // the comparison above needs no frames to pass.
        EXPECT_TRUE(window->descriptionText->isRevealActive());
        // The entry dies at the end of this iteration, so the window must forget it before the
        // next setObject().
        window->shown = nullptr;
    }
}

TEST_F(CatalogueWindowsTest, TheCostRowShowsThePriceUnlessCostsAreOffOrTheEntryWasBoughtForTheBattle)
{
    // Three currencies are registered although the entry is priced in two. The row is expected to
    // hold a field for the third as well, which is why the visible cases count 3.
    registerCurrency("gold", "Gold", "", "icon_gold", 0, -1);
    registerCurrency("minerals", "Minerals", "", "icon_minerals", 0, -1);
    registerCurrency("wood", "Wood", "", "icon_wood", 0, -1);
    auto* window = add(new BuildableObjectInfoWindow());
    struct Case {
        const char* what;
        bool costOverride, unlockedByDefault, available;
        size_t entries;  // one per price currency; 0: the row is hidden
    };
    // The row is hidden when costs are off, or when the entry is available without being unlocked
    // by default, which means it has been paid for. An entry that is not yet available shows its
    // price.
    const Case cases[] = {
        {"priced", false, true, true, 3},
        {"to buy for the battle", false, false, false, 3},
        {"bought for the battle already", false, false, true, 0},
        {"costs are off", true, true, true, 0},
    };
    int32_t id = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setCostOverride(c.costOverride);
        Entry entry(id++);
        entry.cost->add("gold", 30);
        entry.cost->add("minerals", 5);
        entry.unlockedByDefault = c.unlockedByDefault;
        entry.available = c.available;
        window->setObject(&entry);
        const std::vector<TextField*> amounts = amountLabelFields(window->costRow);
        // Stops the test on a wrong count, so that the indexing below cannot run past the end.
        ASSERT_EQ(amounts.size(), c.entries);
        if (c.entries > 0) {
            // In name order: gold, minerals, wood.
            EXPECT_EQ(amounts[0]->getText(), "30");
            EXPECT_EQ(amounts[1]->getText(), "5");
        }
        EXPECT_EQ(window->costRow->alpha, c.entries > 0 ? 1.0f : 0.0f);
        window->shown = nullptr;
    }
    setCostOverride(false);
    // The currency table is shared by the whole program, so the three entries are taken out again
    // before the next test.
    clearCurrencies();
    flushReleasedObjects();
}

TEST_F(CatalogueWindowsTest, TheLockAndTheUnlockButtonFollowTheEntry)
{
    // The same window is shown three entries in turn, so the lock, the button and the icon must
    // each follow the current one and not keep the state of the last.
    auto* window = add(new BuildableObjectInfoWindow());
    Entry ready(35);
    ready.iconName = "icon_small";
    window->setObject(&ready);
    EXPECT_EQ(window->lockIcon->alpha, 0.0f);
    EXPECT_EQ(window->unlockButton->alpha, 0.0f);
    ASSERT_NE(window->iconSprite, nullptr);
    EXPECT_EQ(window->iconSprite->alpha, 1.0f);

    Entry locked(36);
    locked.iconName = "icon_small";
    locked.unlocked = false;
    locked.available = false;
    window->setObject(&locked);
    EXPECT_EQ(window->lockIcon->alpha, 1.0f);
    EXPECT_EQ(window->unlockButton->alpha, 1.0f);
    EXPECT_EQ(window->iconSprite->alpha, 0.0f) << "the icon hides under the lock";

    Entry tooHigh(37);
    // This entry is available and misses just the level: 9 is asked for, the player has 5. The
    // lock shows for that reason alone.
    tooHigh.requiredCharacterLevel = 9;
    window->setObject(&tooHigh);
    EXPECT_EQ(window->lockIcon->alpha, 1.0f) << "locked by the character level";
    EXPECT_EQ(window->iconSprite, nullptr) << "an entry without an icon shows none";
}

TEST_F(CatalogueWindowsTest, UnlockingAsksThenQueuesTheCharactersUnlockActionOnce)
{
    auto* window = add(new BuildableObjectInfoWindow());
    // The id comes back below as params[0] of the queued record, turned into a float.
    Entry entry(205);
    entry.name = "Rifle";
    entry.available = false;
    // One above the barracks level from SetUp, so the first click is refused with an alert and no
    // question is left open.
    entry.requiredBaseLevel = 3;
    window->setObject(&entry);

    // The barracks is below the level the entry needs.
    window->unlockButton->dispatchEvent(kButtonClick);
    ASSERT_EQ(top.texts.size(), 1u);
    EXPECT_EQ(top.texts[0], "You must upgrade your barracks to level 3 before you can unlock this object.");
    EXPECT_EQ(window->awaitingUnlock, nullptr);
    // Called by hand in place of the player's yes. With nothing awaiting an answer it must queue
    // nothing, even though the entry could be unlocked in principle.
    window->onUnlockConfirmed();
    EXPECT_TRUE(queued(ActionUnlockObject).empty());

    // Exactly the level asked for is enough. The first click now leaves a question open, and the
    // unlock is queued after the confirmation.
    gameState.baseLevel = 3;
    window->unlockButton->dispatchEvent(kButtonClick);
    EXPECT_EQ(window->awaitingUnlock, &entry);
    window->onUnlockConfirmed();
    const std::vector<TurnActionRecord> records = queued(ActionUnlockObject);
    // Stops here if there is no record, since the lines below read the first one.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].ownerKind, ActionObjectCharacter);
    EXPECT_EQ(records[0].ownerId, getNetworkLocalPlayerNumber());
    EXPECT_EQ(records[0].params[0], 205.0f);
    EXPECT_EQ(records[0].params[1], 0.0f);
    // The first confirmation used up the open question, so a second answer finds none and the
    // count stays at one.
    window->onUnlockConfirmed();
    EXPECT_EQ(queued(ActionUnlockObject).size(), 1u) << "one confirmation, one unlock";

    // Opening the window forgets a question left unanswered.
    window->unlockButton->dispatchEvent(kButtonClick);
    // Called directly, without showing the window, to check just what opening does to an old
    // question.
    window->opened();
    EXPECT_EQ(window->awaitingUnlock, nullptr);

    // An entry that is available has nothing to unlock.
    entry.available = true;
    window->unlockButton->dispatchEvent(kButtonClick);
    EXPECT_EQ(window->awaitingUnlock, nullptr);
}

// ---- the attack-level window ----------------------------------------------------------

TEST_F(CatalogueWindowsTest, TheAttackWindowQueuesTheChosenWaveAndHidesAfterAnyButton)
{
    // Checks the layout once, then opens the same window three times and presses a different
    // button each time, so the hiding must leave it fit to be opened again.
    auto* window = add(new AttackOptionsWindow());
    EXPECT_EQ(window->modalType, 5504);
    EXPECT_EQ(window->titleText->getText(), "Choose the attack level:");
    struct Case {
        LabelButton* button;
        const char* label;
        int32_t wave;
        float x;
    };
    // The buttons are 56 wide with 3 between them, so they start at 8, 67 and 126. Each carries
    // its wave in its value, the number expected in the queued action.
    const Case cases[] = {
        {window->easyButton, "EASY", 8, 8.0f},
        {window->normalButton, "NORMAL", 12, 8.0f + 56.0f + 3.0f},
        {window->hardButton, "HARD", 20, 8.0f + 2.0f * (56.0f + 3.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.button->getLabelField()->getText(), c.label);
        EXPECT_EQ(c.button->value, c.wave);
        EXPECT_FLOAT_EQ(c.button->x, c.x);
        EXPECT_FLOAT_EQ(c.button->y, 8.0f);
    }
    // 8 + 168 + 6 + 8 gives a panel 190 wide, which is centred in the 256 wide window at x = 33.
    EXPECT_FLOAT_EQ(window->panel->width, 8.0f + 3.0f * 56.0f + 2.0f * 3.0f + 8.0f);
    EXPECT_FLOAT_EQ(window->panel->x, (256.0f - window->panel->width) / 2.0f);
    EXPECT_FLOAT_EQ(window->panel->y, 10.0f);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        screen->openWindow(window, -1, false);
        frames(2);
        ASSERT_TRUE(window->isOpen());
        c.button->dispatchEvent(kButtonClick);
        // Hiding takes a number of frames, so the window is given time before it is checked.
        frames(60);
        EXPECT_FALSE(window->isOpen());
    }
    const std::vector<TurnActionRecord> records = queued(ActionStartWave);
    ASSERT_EQ(records.size(), 3u);
    // The records come back in the order of the clicks, and the clicks followed the table, so the
    // same index fits both.
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i].params[1], static_cast<float>(cases[i].wave));
    // The window just queues the action; -1 is the value the fresh game state had from SetUp.
    EXPECT_EQ(gameState.attackState, -1) << "the window itself changes no game state";
}

// ---- the difficulty window ------------------------------------------------------------

TEST_F(CatalogueWindowsTest, StartWavesOfferedForABestWave)
{
    struct Case {
        int32_t reached;
        std::vector<int32_t> waves;
    };
    // Below 20 nothing is offered. From 20 the waves go in steps of 10, from 100 in steps of 25,
    // from 500 in steps of 50, starting with 1. The best wave itself is left out: 20 gives 1 and
    // 10, while 21 adds 20.
    const Case cases[] = {
        {0, {}},
        {19, {}},
        {20, {1, 10}},
        {21, {1, 10, 20}},
        {99, {1, 10, 20, 30, 40, 50, 60, 70, 80, 90}},
        {100, {1, 25, 50, 75}},
        {101, {1, 25, 50, 75, 100}},
        {500, {1, 50, 100, 150, 200, 250, 300, 350, 400, 450}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DifficultyWindow::startWavesFor(c.reached), c.waves) << "best wave " << c.reached;
    // The last best wave with steps of 25: wave 1 and the nineteen multiples from 25 to 475 make
    // 20 choices.
    const std::vector<int32_t> big = DifficultyWindow::startWavesFor(499);
    ASSERT_EQ(big.size(), 20u);
    EXPECT_EQ(big[1], 25);
    EXPECT_EQ(big.back(), 475);
}

TEST_F(CatalogueWindowsTest, BelowWaveTwentyTheChoiceClosesAtOnceAndStartsAtWaveOne)
{
    // One short of 20, the lowest best wave that offers a choice of start.
    recordBestLevel(GameModeSurvival, DifficultyNormal, 19);
    recordBestLevel(GameModeSandbox, DifficultyEasier, 50);  // another mode does not count
    auto* window = add(new DifficultyWindow());
    EXPECT_EQ(window->modalType, 5504);
    EXPECT_EQ(window->titleText->getText(), "Choose the difficulty:");
    // These parts are not created at all when there is nothing to choose, so code using them has
    // to check for null.
    EXPECT_EQ(window->startLevel, nullptr);
    EXPECT_EQ(window->infoText, nullptr);
    EXPECT_EQ(window->startButton, nullptr);
    // Neither is selected, although the current difficulty is normal: the first toggle is already
    // the choice, so a preselected button would take one choice away.
    EXPECT_FALSE(window->easierButton->isSelected());
    EXPECT_FALSE(window->normalButton->isSelected());
    EXPECT_EQ(window->easierButton->value, 1);
    EXPECT_EQ(window->normalButton->value, 0);
    EXPECT_FLOAT_EQ(window->panel->y, 10.0f);

    EventLog log;
    log.listenTo(window);
    screen->openWindow(window, -1, false);
    frames(2);
    // Set after opening, so that the 1 expected at the end can be traced to the choice.
    setCurrentLevel(7);
    window->easierButton->toggle();
    frames(60);
    EXPECT_FALSE(window->isOpen());
    const std::vector<int32_t> events = log.take();
    // Choosing also hides the window, and the hiding must not announce a second choice.
    EXPECT_EQ(std::count(events.begin(), events.end(), DifficultyWindow::kChosenEvent), 1);
    EXPECT_EQ(difficulty, DifficultyEasier);
    EXPECT_EQ(currentLevel, 1);
}

TEST_F(CatalogueWindowsTest, ClosingTheDifficultyWindowWithoutAChoiceMeansNormalFromWaveOne)
{
    // Both values differ from what is expected at the end, so the test fails if closing leaves
    // them alone.
    difficulty = DifficultyEasier;
    setCurrentLevel(12);
    auto* window = add(new DifficultyWindow());
    screen->openWindow(window, -1, false);
    frames(2);
    window->hide(false);
    frames(2);
    EXPECT_FALSE(window->isOpen());
    EXPECT_EQ(difficulty, DifficultyNormal);
    EXPECT_EQ(currentLevel, 1);
}

TEST_F(CatalogueWindowsTest, FromWaveTwentyTheWindowOffersStartWavesPerDifficulty)
{
    // Exactly 20 on one difficulty and nothing on the other, so a single window shows both the
    // open and the disabled list.
    recordBestLevel(GameModeSurvival, DifficultyEasier, 20);
    difficulty = DifficultyEasier;
    auto* window = add(new DifficultyWindow());
    ASSERT_NE(window->startLevel, nullptr);
    ASSERT_NE(window->startButton, nullptr);
    EXPECT_EQ(window->highest, 20);
    EXPECT_TRUE(window->easierButton->isSelected()) << "the current difficulty, selected";

    // EASIER reached 20: waves 1 and 10.
    DropDown* levels = window->startLevel;
    ASSERT_EQ(levels->getItemCount(), 2);
    // Each item carries its wave in its value, while the label is for the player; the start wave
    // of 10 below comes from the second item.
    EXPECT_EQ(static_cast<ToggleButton*>(levels->getItem(0))->value, 1);
    EXPECT_EQ(static_cast<LabelToggle*>(levels->getItem(1))->getSelectedLabel(), "Level 10");
    EXPECT_TRUE(levels->isEnabled());
    EXPECT_EQ(levels->alpha, 1.0f);
    EXPECT_EQ(window->infoText->getText(),
              "If you want, you can skip ahead and start on a level you've already beaten on this difficulty.");

    // NORMAL never reached 20: one level, disabled.
    window->normalButton->toggle();
    EXPECT_EQ(window->chosen, DifficultyNormal);
    // The list is emptied, not filled with a single item. "Level 1" is shown as the label of the
    // closed list, so code must not look for it among the items.
    EXPECT_EQ(levels->getItemCount(), 0);
    EXPECT_FALSE(levels->isEnabled());
    EXPECT_FLOAT_EQ(levels->alpha, 0.75f);
    EXPECT_EQ(levels->getSelectedLabel(), "Level 1");
    EXPECT_EQ(window->infoText->getText(),
              "You must beat at least level 20 on this difficulty before you can start on a later level.");

    // Back to EASIER, wave 10, START.
    EventLog log;
    log.listenTo(window);
    screen->openWindow(window, -1, false);
    frames(2);
    window->easierButton->toggle();
    ASSERT_EQ(levels->getItemCount(), 2);
    // Index 1 is wave 10. The list was filled afresh when EASIER was toggled, so a choice made
    // before that would not count.
    levels->selectItemAt(1, true);
    EXPECT_TRUE(window->isOpen()) << "choosing a difficulty with start waves does not close it";
    window->startButton->dispatchEvent(kButtonClick);
    frames(60);
    EXPECT_FALSE(window->isOpen());
    const std::vector<int32_t> events = log.take();
    EXPECT_EQ(std::count(events.begin(), events.end(), DifficultyWindow::kChosenEvent), 1);
    EXPECT_EQ(difficulty, DifficultyEasier);
    EXPECT_EQ(currentLevel, 10);
}

// ---- the game button ------------------------------------------------------------------

// A game network whose sign-in the test sets; it records the views asked for.
class ViewsNetwork : public IGameNetwork {
public:
    // Support and sign-in are separate answers, and the button raises a different alert for each.
    // The sign-in flag is inherited from the interface.
    bool isSupported() override { return supported; }
    // Folds the arguments into one line of text, so that a test can compare calls and their order
    // in a single step.
    void showLeaderboard(const std::string& id, int32_t scope) override
    {
        views.push_back("leaderboard " + id + " " + std::to_string(scope));
    }
    void showAchievements() override { views.push_back("achievements"); }
    // The percentage is cut to a whole number to keep the expected text simple.
    void reportAchievement(const std::string& id, float percent) override
    {
        views.push_back("report " + id + " " + std::to_string(static_cast<int>(percent)));
    }
    bool supported = false;
    std::vector<std::string> views;
};

class RecordingTwitter : public ITwitter {
public:
    // The bars keep the three parts apart, so empty ones can still be seen: a post with just a
    // text reads "text||". True is returned as if the post had gone out.
    bool tweet(const std::string& a, const std::string& b, const std::string& c) override
    {
        posts.push_back(a + "|" + b + "|" + c);
        return true;
    }
    std::vector<std::string> posts;
};

TEST_F(CatalogueWindowsTest, GameButtonsOpenTheNetworksViewsOnlyWhenSignedIn)
{
    struct Case {
        const char* what;
        int32_t kind;
        bool supported, loggedIn;
        std::vector<std::string> views;
        const char* alertKey;  // "" none
    };
    // An unsupported network is reported as not available, and a supported one without a sign-in
    // as not logged in. In both cases no view may be opened.
    const Case cases[] = {
        {"leaderboard, signed in", GameButton::kLeaderboard, true, true, {"leaderboard waves 4 -1"}, ""},
        {"achievements, signed in: reported again, then shown", GameButton::kAchievements, true, true,
         {"report grp.ACH_CHARACTER_LEVEL_3 100", "achievements"}, ""},
        {"supported, nobody signed in", GameButton::kLeaderboard, true, false, {}, "GameCenter.notLoggedIn"},
        {"not supported", GameButton::kAchievements, false, false, {}, "GameCenter.notAvailable"},
        {"an unknown kind does nothing", 7, true, true, {}, ""},
    };
    createGameAchievements();
    // Marks a single achievement as unlocked, so exactly one report is expected before the
    // achievements view opens.
    findAchievement(2)->unlocked = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewsNetwork network;
        network.supported = c.supported;
        network.loggedIn = c.loggedIn;
        setGameNetwork(&network);
        top.keys.clear();
        GameButton button(c.kind, "waves 4");
        // Called directly with a null event: the outcome rests on the button's kind and parameters
        // and on the network installed above.
        button.showClicked(nullptr);
        EXPECT_EQ(network.views, c.views);
        if (*c.alertKey == '\0')
            EXPECT_TRUE(top.keys.empty());
        else
            EXPECT_EQ(top.keys, std::vector<std::string>{c.alertKey});
        // The network dies with this iteration, so the global is cleared first.
        setGameNetwork(nullptr);
    }
    clearAchievements();
}

TEST_F(CatalogueWindowsTest, SocialPostButtonsPostTheirTextsAndAnEmptyOneNothing)
{
    RecordingTwitter twitter;
    setTwitter(&twitter);
    GameButton post(GameButton::kSocialPost, "I reached wave 30");
    post.showClicked(nullptr);
    // Replaces the text given to the constructor, so the second click posts the new parts and
    // nothing of the old ones.
    post.setSocialPostAction("Wave 31", "#fortress", "");
    post.showClicked(nullptr);
    GameButton empty(GameButton::kSocialPost, "");
    // An empty text is not handed on at all, which is why two posts are expected after three
    // clicks.
    empty.showClicked(nullptr);
    EXPECT_EQ(twitter.posts, (std::vector<std::string>{"I reached wave 30||", "Wave 31|#fortress|"}));

    // Kinds and parameters change only through the set operations.
    post.setLeaderboardAction("best");
    // Each set operation replaces both the kind and the parameters, so nothing of the earlier post
    // is left in the list.
    EXPECT_EQ(post.kind, GameButton::kLeaderboard);
    EXPECT_EQ(post.parameters, std::vector<std::string>{"best"});
    post.setAchievementsAction();
    EXPECT_EQ(post.kind, GameButton::kAchievements);
    EXPECT_TRUE(post.parameters.empty());
}

}  // namespace
