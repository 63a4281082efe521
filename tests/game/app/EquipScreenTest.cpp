/*
 * Steps the equip screen frame by frame, without drawing or a running application, and reads back
 * its rows, labels and previews. It also checks the shared state the screen changes: the chosen
 * bot, the profile's colour and the pre-game messages waiting to go out. Mode, theme, locks and
 * match have to be set before the screen is made, because it decides by them while being built.
 * Match tests join a network of two players kept in memory and count the turn engine's pending
 * messages by code. Much of this state is global, so the fixture clears it after each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/app/EquipScreen.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/CVGameActionController.h"
#include "game/world/GameSession.h"
#include "game/world/PreGameVotes.h"
#include "game/world/TurnEngine.h"
#include "tests/game/windows/UiFramesSupport.h"
#include "tests/game/world/GameSessionTestFixture.h"
#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/ColorSlider.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/Window.h"

namespace {

// A match in progress whose outgoing bytes are kept (the first int of each
// message is its code).
class MatchNetwork : public SessionTestNetwork {
public:
    // This player is number 1 and the only remote one is number 2, Bob. Tests use the 2 when they
    // raise his messages or fetch his record.
    MatchNetwork() : SessionTestNetwork(1, {2})
    {
        inGame = true;
        localPlayer->name = "Me";
        remotes[0]->name = "Bob";
    }
    // The size is also the offset at which the next message will begin, which is the position a
    // later patch needs.
    int32_t getOutgoingSize() override { return static_cast<int32_t>(outgoing.size()); }
    bool writeOutgoing(const void* bytes, int32_t size, bool) override
    {
        const auto* b = static_cast<const uint8_t*>(bytes);
        outgoing.insert(outgoing.end(), b, b + size);
        return true;
    }
    // Overwrites bytes that were appended earlier. The range from offset to offset + size has to
    // lie within what has already been written, since the copy does not make the buffer longer.
    bool patchOutgoing(const void* bytes, int32_t offset, int32_t size) override
    {
        std::memcpy(outgoing.data() + offset, bytes, static_cast<size_t>(size));
        return true;
    }
};

class EquipScreenTest : public GameSessionTest {
protected:
    // The UI frames and the buildable objects have to exist before a test makes the screen,
    // because its list offers the bots from the catalogue and its widgets use the frames.
    void SetUp() override
    {
        GameSessionTest::SetUp();
        registerUiFrames();
        rebuildBuildableObjectTemplates();
        createBuildableObjects(0);
        startNewGame(GameModeSurvival);
        screen = new Layer2D();
    }
    // The screen goes first, while the catalogue and the players it refers to still exist.
    // Released objects are then flushed, and animations are stopped before one more frame runs.
    // Listeners, theme, players and turn engine are global and would otherwise carry over into the
    // next test.
    void TearDown() override
    {
        delete screen;
        screen = nullptr;
        flushReleasedObjects();
        stopAllAnimations();
        stepUpdateFrames(1);
        Window::classDispatcher.removeAllEventListeners();
        christmasTheme = false;
        playersList.clear();
        playerValues.clear();
        resetTurnEngine();
        // The engine releases the controller it held.
        setActionController(nullptr);
        flushReleasedObjects();
        BuildableObjectCatalogue::get().destroyAll();
        GameSessionTest::TearDown();
    }

    // Adds the screen to the layer but does not enter it; tests that need the entered state call
    // onEnter themselves.
    EquipScreen* make()
    {
        equip = new EquipScreen();
        screen->addChild(equip);
        return equip;
    }

    // Each list row as the player reads it: a header's text, "colour",
    // a toggle's label, "spacer" for anything else.
    std::vector<std::string> rows() const
    {
        // Toggles are recognised first. What is left are containers, told apart by their first
        // child: a slider makes the colour row, a text field a header.
        std::vector<std::string> out;
        for (DisplayObject* item : equip->getList()->getItems()) {
            if (auto* toggle = dynamic_cast<LabelToggle*>(item)) {
                out.push_back(toggle->getSelectedLabel());
            } else if (item->getNumChildren() > 0 && dynamic_cast<ColorSlider*>(item->getChildAt(0))) {
                out.push_back("colour");
            } else if (item->getNumChildren() > 0 && dynamic_cast<TextField*>(item->getChildAt(0))) {
                out.push_back(static_cast<TextField*>(item->getChildAt(0))->getText());
            } else {
                out.push_back("spacer");
            }
        }
        return out;
    }

    // Gives null when the list has no row for the type, which is how a test checks that a bot is
    // not offered.
    LabelToggle* botRow(int32_t type) const
    {
        return dynamic_cast<LabelToggle*>(equip->getBotGroup().findButtonByValue(type));
    }

    std::string playLabel() const
    {
        return static_cast<TextField*>(equip->getPlayButton()->getPart(kPartLabel))->getText();
    }

    // Reliable pre-game messages of a code asked for so far.
    static int32_t sent(int32_t code)
    {
        // Counts the entries of this code in the turn engine's pending list. Tests read it as a
        // running total, so a step that sends nothing leaves the number as it was.
        int32_t n = 0;
        for (const auto& [sequence, pending] : getTurnEngine().pendingReliable)
            n += pending == code ? 1 : 0;
        return n;
    }

    // The network comes first, so that the players list is built from both players. All of this
    // has to happen before make(), because a screen made outside a match has no players panel.
    void joinMatch()
    {
        setGameNetwork(&network);
        setActionController(new CVGameActionController());
        buildPlayersList();
    }

    void frames(float seconds)
    {
        // The small margin absorbs the rounding of the summed steps. With steps of 1/30 second,
        // 0.3 seconds is then 9 frames and not sometimes 10.
        for (float t = 0.0f; t < seconds - 1e-4f; t += frameSeconds)
            stepUpdateFrames(1);
    }

    Layer2D* screen = nullptr;
    EquipScreen* equip = nullptr;
    MatchNetwork network;
};

// The order is that of the list: "No Bot" first, then the nine bots on offer.
const std::vector<std::string> kBotRows = {
    "No Bot",       "Standard Bot", "Light Bot",  "Constructor Bot", "Attacker Bot",
    "Future Bot",   "Support Bot",  "Bruiser Bot", "Dog Bot",        "Sniper Bot",
};

// The first list is taken by value, so it can be extended and returned without touching the
// caller's.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(EquipScreenTest, TheListShowsTheSectionsTheSetUpAllows)
{
    struct Case {
        const char* name;
        int32_t mode;
        bool christmas;
        std::vector<std::string> expected;
        const char* countdownHeader;
    };
    const std::vector<Case> cases = {
        {"survival", GameModeSurvival, false,
         join({"spacer", "Customize your character", "colour", "spacer", "Choose a bot"}, join(kBotRows, {"spacer"})),
         "Choose a bot"},
        {"christmas", GameModeSurvival, true, join({"spacer", "Choose a bot"}, join(kBotRows, {"spacer"})),
         "Choose a bot"},
        {"arena: no bots", GameModeArena, false, {"spacer", "Customize your character", "colour", "spacer"},
         "Customize your character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startNewGame(c.mode);
        christmasTheme = c.christmas;
        make();
        EXPECT_EQ(rows(), c.expected);
        ASSERT_NE(equip->getCountdownHeader(), nullptr);
        // The countdown is shown in the last header of the list. With both sections that is
        // "Choose a bot", and without bots it is the one for the character.
        EXPECT_EQ(equip->getCountdownHeader()->getText(), c.countdownHeader);
        EXPECT_EQ(equip->getColorSlider() != nullptr, !c.christmas);
        // The box shows the companion bot behind the character only with the theme.
        EXPECT_EQ(equip->getChristmasBotPreview() != nullptr, c.christmas);
        Sprite* box = equip->getPreviewBox();
        // Later children are drawn over earlier ones, so being last in the box keeps the character
        // in front of the companion bot.
        EXPECT_EQ(box->getChildAt(box->getNumChildren() - 1), equip->getCharacterPreview());
        if (gameState.botsAllowed) {
            // "No Bot" starts selected and the hidden companion bot is not offered.
            EXPECT_EQ(equip->getBotGroup().getSelectedValue(), EquipScreen::kNoBot);
            EXPECT_EQ(botRow(309), nullptr);
        }
        EXPECT_EQ(playLabel(), "Start");
        EXPECT_EQ(gameState.chosenBotId, -1);
        // The screen is taken out of the layer before it is deleted, so the layer keeps no pointer
        // to it when the next case adds its own.
        screen->removeChild(equip);
        delete equip;
        christmasTheme = false;
    }
}

TEST_F(EquipScreenTest, ABotIsTakenAlongOnlyWhenUnlockedAndALockedOneOffersBuy)
{
    // The lock is set before the screen is made, so the row is built with its icon.
    getBuildableObject(302, 0)->unlocked = false;
    make();
    ASSERT_NE(botRow(302), nullptr);
    EXPECT_NE(botRow(302)->getChildByName("lock"), nullptr);
    EXPECT_EQ(botRow(300)->getChildByName("lock"), nullptr);

    equip->getBotGroup().selectByValue(300, true);
    EXPECT_EQ(gameState.chosenBotId, 300);
    EXPECT_EQ(playLabel(), "Start");
    EXPECT_NE(equip->getBotPreview(), nullptr);
    // Choosing a bot outside a match shows its tutorial once.
    EXPECT_TRUE(profileSettings().tutorials[EquipScreen::kBotTutorial]);

    equip->getBotGroup().selectByValue(302, true);
    EXPECT_EQ(playLabel(), "Buy");
    // Selecting a locked bot also drops the 300 chosen before it, so the game can't start with a
    // bot that the list no longer shows as selected.
    EXPECT_EQ(gameState.chosenBotId, -1);
    // Without a store nothing starts.
    equip->onStartPressed();
    EXPECT_EQ(gameState.chosenBotId, -1);

    // Bought: the lock goes and the bot can be taken.
    getBuildableObject(302, 0)->unlocked = true;
    // Reads the unlocked flags again. Because 302 is still the selected row, the button's text and
    // the chosen bot change too, without another tap.
    equip->showLockIcons();
    EXPECT_EQ(botRow(302)->getChildByName("lock"), nullptr);
    EXPECT_EQ(playLabel(), "Start");
    EXPECT_EQ(gameState.chosenBotId, 302);

    equip->getBotGroup().selectByValue(EquipScreen::kNoBot, true);
    EXPECT_EQ(gameState.chosenBotId, -1);
    EXPECT_EQ(equip->getBotPreview(), nullptr);
}

TEST_F(EquipScreenTest, TheColourGoesToTheProfileAndThePlayerRecord)
{
    // A pure red gives the slider a coloured start, so moving it to 2 has to end in pure green.
    currentPlayerProfile().colors[0] = 0xff0000;
    make();
    ColorSlider* slider = equip->getColorSlider();
    ASSERT_NE(slider, nullptr);
    // It starts at the stored colour.
    EXPECT_EQ(slider->getColor(), 0xff0000);
    slider->setValue(true, 2.0f);
    const int32_t chosen = slider->getColor();
    EXPECT_EQ(chosen, 0x00ff00);
    EXPECT_EQ(currentPlayerProfile().colors[0], chosen);
    // The record that goes to the game and the other players carries it.
    buildPlayersList();
    syncLocalPlayerRecord();
    ASSERT_FALSE(playersList.empty());
    EXPECT_EQ(playersList.front().colors[0], chosen);
    // Outside a match nothing waits to be announced.
    EXPECT_EQ(equip->getColorSendDelay(), 0.0f);
}

TEST_F(EquipScreenTest, InAMatchEnteringAndChoicesAnnounceTheRecordAndColoursOnceASecondAfterTheLast)
{
    joinMatch();
    make();
    // Building the bot rows settles the bot ("No Bot") and announces it.
    EXPECT_EQ(sent(TurnMessagePlayerRecord), 1);
    // Entering announces the record again, in addition to the announcement made while the rows
    // were being built.
    equip->onEnter();
    EXPECT_EQ(sent(TurnMessagePlayerRecord), 2);
    equip->getBotGroup().selectByValue(300, true);
    EXPECT_EQ(sent(TurnMessagePlayerRecord), 3);

    // Three colour changes within a second: one announcement, a second after the last.
    ColorSlider* slider = equip->getColorSlider();
    // Each change starts the wait of one second again. After the loop 0.9 seconds have passed
    // since the first change but only 0.3 since the last; 0.6 more makes 0.9, still silent, and
    // another 0.2 makes 1.1, which sends the one announcement.
    for (float value : {1.0f, 2.0f, 3.0f}) {
        slider->setValue(true, value);
        frames(0.3f);
    }
    EXPECT_EQ(sent(TurnMessagePlayerRecord), 3);
    frames(0.6f);
    EXPECT_EQ(sent(TurnMessagePlayerRecord), 3);
    frames(0.2f);
    EXPECT_EQ(sent(TurnMessagePlayerRecord), 4);
    // Two more seconds show that the delay does not start again by itself.
    frames(2.0f);
    EXPECT_EQ(sent(TurnMessagePlayerRecord), 4);
}

TEST_F(EquipScreenTest, AnotherPlayersStartBeginsTheCountdownThatStartsThisPlayer)
{
    joinMatch();
    make();
    equip->onEnter();
    equip->getBotGroup().selectByValue(300, true);
    EXPECT_EQ(equip->getCountdown(), 0.0f);

    // Player 2's start, as the session raises it once the record is stored.
    DataEvent started(TurnMessageEquipReady);
    started.intValues["playerNumber"] = 2;
    gameDispatcher.dispatchEventObject(&started);
    EXPECT_EQ(equip->getCountdown(), EquipScreen::kCountdownSeconds);
    EXPECT_TRUE(hasPlayerValue(2, "start_game"));
    // A second start does not restart it.
    frames(0.5f);
    // Half a second has already been counted down. If the repeated start set the countdown anew,
    // it would be back at its full value and the next check would fail.
    gameDispatcher.dispatchEventObject(&started);
    EXPECT_LT(equip->getCountdown(), EquipScreen::kCountdownSeconds);
    // The header shows whole seconds, so the part of a second that has begun is not counted.
    // Player 1 has still sent no start of its own.
    EXPECT_EQ(equip->getCountdownHeader()->getText(), "Customize (29)");
    EXPECT_EQ(sent(TurnMessageEquipReady), 0);

    // Together with the half second before, this makes 30.1 seconds, just past the end. The value
    // -1 marks a countdown that has run out, while 0 means that none was begun.
    frames(29.6f);
    EXPECT_EQ(equip->getCountdown(), -1.0f);
    EXPECT_EQ(sent(TurnMessageEquipReady), 1);
}

TEST_F(EquipScreenTest, ThePlayersPanelListsEveryPlayerAndShowsItselfWhenAllAreListed)
{
    joinMatch();
    make();
    ASSERT_NE(equip->getPlayersPanel(), nullptr);
    // The panel exists as soon as the screen is made but stays invisible until entering has listed
    // the players.
    EXPECT_EQ(equip->getPlayersPanel()->alpha, 0.0f);
    equip->onEnter();
    EXPECT_EQ(equip->getPlayersPanel()->alpha, 1.0f);

    PlayerRecord* bob = getPlayerRecord(2);
    ASSERT_NE(bob, nullptr);
    bob->characterLevel = 7;
    bob->chosenBotId = 306;
    bob->colors[0] = 0x00ff00;
    // Bob's record was changed directly, which the panel can't notice; this message makes it read
    // the record again and mark him as ready.
    equip->onPreGameMessage(TurnMessageEquipReady, 2);

    Layout* players = equip->getPlayersLayout();
    ASSERT_EQ(players->getNumChildren(), 2);
    // In each row child 1 is the text and child 2 carries the player's colour.
    const auto text = [&](int32_t row) {
        return static_cast<TextField*>(players->getChildAt(row)->getChildAt(1))->getText();
    };
    // The local player is listed as "You" and not by the name "Me" given to the network.
    EXPECT_EQ(text(0), "You\nLevel: 1\nBot: None");
    EXPECT_EQ(text(1), "Bob - Ready!\nLevel: 7\nBot: Dog Bot");
    EXPECT_EQ(players->getChildAt(1)->getChildAt(2)->color, 0x00ff00);
    EXPECT_EQ(players->getChildAt(1)->getChildAt(1)->color, 0xffcc33);
    // This player's own choice shows at once, before its record went out.
    equip->getBotGroup().selectByValue(300, true);
    // Still two rows, so a refresh replaces the old entries and does not add to them.
    ASSERT_EQ(players->getNumChildren(), 2);
    EXPECT_EQ(text(0), "You\nLevel: 1\nBot: Standard Bot");
}

// Takes the same steps as the match tests but without joinMatch. Even a start message from player
// 2 must then begin no countdown.
TEST_F(EquipScreenTest, OutsideAMatchNothingIsSentAndNoPanelOrCountdownExists)
{
    make();
    equip->onEnter();
    equip->getBotGroup().selectByValue(300, true);
    equip->onPreGameMessage(TurnMessageEquipReady, 2);
    EXPECT_EQ(equip->getPlayersPanel(), nullptr);
    EXPECT_EQ(sent(TurnMessagePlayerRecord), 0);
    EXPECT_EQ(equip->getCountdown(), 0.0f);
}

TEST_F(EquipScreenTest, TheGamepadReachesTheColourEveryBotRowAndPlay)
{
    make();
    equip->activateFocus();
    // Play, the colour slider and "No Bot" with the nine bots offered.
    EXPECT_EQ(equip->getFocusManager().getComponentCount(), 12);
    // The focus is given up while the screen still exists, before TearDown deletes it.
    equip->deactivateFocus();
}

// The types 300 to 309 are kept, and 299 and 310 test the neighbours on both sides. 309 passes
// although the list does not offer it. An unknown type is replaced by -1, no bot, in the record
// itself, and the result stays true, so a bad choice costs the peer only the bot.
TEST_F(EquipScreenTest, APeersRecordKeepsOnlyABotTypeThatExists)
{
    struct Case {
        int32_t received;
        int32_t kept;
    };
    for (const Case& c : {Case{-1, -1}, Case{300, 300}, Case{309, 309}, Case{299, -1}, Case{310, -1},
                          Case{200, -1}, Case{-7, -1}, Case{1 << 30, -1}}) {
        SCOPED_TRACE(c.received);
        PlayerRecord record;
        record.chosenBotId = c.received;
        EXPECT_TRUE(checkReceivedVotes(record)) << "the record itself is kept";
        EXPECT_EQ(record.chosenBotId, c.kept);
    }
}

} // namespace
