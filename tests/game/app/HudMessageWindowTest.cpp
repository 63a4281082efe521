// The quick-message window as the HUD builds it: its rows by phase and mode,
// the audience, the turn action a row queues, the location ping and the
// slide in and out.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/multiplayer/GameMessageWindow.h"
#include "game/multiplayer/QuickMessages.h"
#include "game/windows/TargetingWindow.h"
#include "game/world/CVGameAction.h"
#include "tests/game/app/HudTestSupport.h"
#include "tests/game/app/NetworkGameSupport.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/List.h"
#include "velmar/services/IGameNetwork.h"

namespace {

// Sets up a HUD inside a two-player network game, since the message window exists just in
// multiplayer. Tests choose the mode and phase first, then call openWindow(), which builds the HUD
// on its first use.
class HudMessageWindowTest : public HudTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, then the network game, and then the list built from it.
        // Clearing the list beforehand drops players left by an earlier test.
        HudTest::SetUp();
        playersList.clear();
        game = std::make_unique<TwoPlayerNetworkGame>();
        buildPlayersList();
        // All players get the same non-zero team, so a message sent to the team (3) can be told
        // from one sent to everybody (0).
        for (PlayerRecord& record : playersList)
            record.team = 3;
    }
    void TearDown() override
    {
        // The base tear-down runs while the network game still exists; the game and its player
        // list go after it.
        HudTest::TearDown();
        game.reset();
        playersList.clear();
    }
    GameMessageWindow* window() { return dynamic_cast<GameMessageWindow*>(controls->messageWindow); }
    // Presses the message button's handler and waits half a second, longer than the opening slide
    // of at most 0.35 s, so the window is at rest when it is returned. An existing HUD is reused,
    // which lets tests reopen the same window.
    GameMessageWindow* openWindow()
    {
        if (!controls)
            build();
        controls->onMessagePressed();
        seconds(0.5f);
        return window();
    }
    // Collects the index each message row carries, in list order. The cast leaves out the audience
    // toggle, whose value is a team number and not a message index.
    std::vector<int32_t> rowIndexes()
    {
        std::vector<int32_t> out;
        for (DisplayObject* item : window()->getMessageList()->getItems())
            if (auto* row = dynamic_cast<LabelButton*>(item))
                out.push_back(row->value);
        return out;
    }
    // Finds a row by its message index and not by its place in the list. It gives null for an
    // index the current phase doesn't offer, and a pointer from before a phase change must not be
    // used afterwards, as the rows are replaced.
    LabelButton* row(int32_t index)
    {
        for (DisplayObject* item : window()->getMessageList()->getItems())
            if (auto* r = dynamic_cast<LabelButton*>(item); r && r->value == index)
                return r;
        return nullptr;
    }
    // Both ends are included: range(30, 41) gives 12 indexes, and range(-1, 13) gives 15.
    static std::vector<int32_t> range(int32_t first, int32_t last)
    {
        std::vector<int32_t> out;
        for (int32_t i = first; i <= last; ++i)
            out.push_back(i);
        return out;
    }

    std::unique_ptr<TwoPlayerNetworkGame> game;
};

TEST_F(HudMessageWindowTest, OnlyAMultiplayerHudHasTheButtonAndTheWindow)
{
    build();
    ASSERT_NE(controls->messageButton, nullptr);
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->getClassName(), "GameMessageWindow");
    EXPECT_FALSE(window()->isOpen());
    // Goes through the button's click event, so the wiring from button to window is checked too,
    // and not just the handler.
    controls->messageButton->dispatchEvent(kButtonClick);
    EXPECT_TRUE(window()->isOpen());

    delete controls;
    controls = nullptr;
    // Taking the network away makes this a single game. The HUD decides on the button and window
    // while building, so a new one has to be built to see the change.
    setGameNetwork(nullptr);
    build();
    EXPECT_EQ(controls->messageButton, nullptr);
    EXPECT_EQ(controls->messageWindow, nullptr);
}

TEST_F(HudMessageWindowTest, TheRowsFollowThePhaseAndTheMode)
{
    struct Case {
        const char* name;
        int32_t mode, phase;
        std::vector<int32_t> rows;
    };
    // The phase matters more than the mode once the game is over: both modes then get rows 30 to
    // 41. Arena has the short list to 13 just in its battle phase, and in the build phase it
    // offers the same rows as co-op.
    const Case cases[] = {
        {"co-op fight: the in-game set, stopping at the index without a text", GameModeCoOp, GamePhaseBattle,
         range(-1, 28)},
        {"arena placement", GameModeArena, GamePhaseBuild, range(-1, 28)},
        {"arena fight: up to Follow me", GameModeArena, GamePhaseBattle, range(-1, 13)},
        {"game over: the end-of-game set", GameModeCoOp, GamePhaseGameOver, range(30, 41)},
        {"arena game over", GameModeArena, GamePhaseGameOver, range(30, 41)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gameState.gameMode = c.mode;
        gameState.gamePhase = c.phase;
        // The old HUD is dropped so that openWindow() builds a new one under this case's mode and
        // phase.
        delete controls;
        controls = nullptr;
        openWindow();
        EXPECT_EQ(rowIndexes(), c.rows);
        // The toggle comes first, then the rows in index order.
        ASSERT_NE(window()->getAudienceToggle(), nullptr);
        EXPECT_EQ(window()->getMessageList()->getItem(0), window()->getAudienceToggle());
        // Checks the last row's label, which shows that a row's index and its text still match at
        // the end of the list.
        EXPECT_EQ(row(c.rows.back())->getLabel(), getQuickMessageText(c.rows.back()));
    }
}

TEST_F(HudMessageWindowTest, ThePingEntryIsTallerAndAnswersToItsKeyTheToggleCarriesTheTeam)
{
    gameState.gameMode = GameModeCoOp;
    const bool keyboardBefore = keyboardAvailable;
    // The flag is needed while the rows are made, because that is when the ping entry gets its
    // key. It is put back before the first ASSERT, so a failing test can't leave it changed.
    keyboardAvailable = true;
    openWindow();
    keyboardAvailable = keyboardBefore;
    LabelButton* ping = row(GameMessageWindow::kPingIndex);
    ASSERT_NE(ping, nullptr);
    EXPECT_EQ(ping->getLabel(), "Ping location...");
    EXPECT_EQ(ping->height, 50.0f);
    EXPECT_EQ(ping->getKey(), kKey0 + 1);
    EXPECT_EQ(row(0)->height, 30.0f);
    EXPECT_EQ(row(0)->getKey(), kNoKey);

    LabelToggle* toggle = window()->getAudienceToggle();
    // The toggle keeps the team number whether or not it is selected; the selection decides if
    // that number is used.
    EXPECT_EQ(toggle->value, 3);
    EXPECT_FALSE(toggle->isSelected());
    EXPECT_EQ(toggle->getUnselectedLabel(), "Send to all...");
    EXPECT_EQ(toggle->getSelectedLabel(), "Send to team...");
}

TEST_F(HudMessageWindowTest, AMessageIsQueuedAsForcedActionFiveToItsAudienceAndTheWindowLeaves)
{
    gameState.gameMode = GameModeCoOp;
    openWindow();
    // The toggle's tag holds the team, but unselected it sends to everybody.
    row(16)->dispatchEvent(kButtonClick);
    std::vector<TurnActionRecord> sent = queued(ActionQuickMessage);
    ASSERT_EQ(sent.size(), 1u);
    // The first parameter is the message index and the second the audience, 0 for everybody.
    // Choosing a message also closes the window.
    EXPECT_EQ(sent[0].params[0], 16.0f);
    EXPECT_EQ(sent[0].params[1], 0.0f);
    EXPECT_EQ(sent[0].playerNumber, 1);
    EXPECT_FALSE(window()->isOpen());

    openWindow();
    // The window was reopened in the same phase, so this is the same unselected toggle, and one
    // flip selects the team.
    window()->getAudienceToggle()->toggle();
    row(24)->dispatchEvent(kButtonClick);
    sent = queued(ActionQuickMessage);
    // The queue still holds the first message, so the new one is the second entry: 24 for the text
    // and 3 for the team.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].params[0], 24.0f);
    EXPECT_EQ(sent[1].params[1], 3.0f);
    for (int p = 2; p < 5; ++p)
        EXPECT_EQ(sent[1].params[p], 0.0f);
}

TEST_F(HudMessageWindowTest, ReopeningInOnePhaseKeepsTheRowsAndTheToggleANewPhaseRebuilds)
{
    gameState.gameMode = GameModeCoOp;
    openWindow();
    LabelToggle* toggle = window()->getAudienceToggle();
    // The row's address is kept to prove that reopening reuses the very same objects and doesn't
    // make equal ones.
    DisplayObject* hello = row(0);
    toggle->toggle();
    window()->hide(false);
    openWindow();
    EXPECT_EQ(window()->getAudienceToggle(), toggle);
    EXPECT_TRUE(toggle->isSelected());
    EXPECT_EQ(row(0), hello);

    window()->hide(false);
    gameState.gamePhase = GamePhaseGameOver;
    openWindow();
    // The rebuild makes a new toggle, so the choice of audience falls back to everybody. The old
    // pointer is compared here and not followed.
    EXPECT_NE(window()->getAudienceToggle(), toggle);
    EXPECT_FALSE(window()->getAudienceToggle()->isSelected());
    EXPECT_EQ(rowIndexes(), range(30, 41));
    EXPECT_EQ(window()->getLastPhase(), GamePhaseGameOver);
}

TEST_F(HudMessageWindowTest, TheHighlightSitsBehindThePressedRowAndOutlivesItsRows)
{
    gameState.gameMode = GameModeCoOp;
    openWindow();
    // One highlight serves all rows and is moved from parent to parent.
    Fill* highlight = window()->getHighlight();
    LabelButton* nice = row(6);
    nice->dispatchEvent(kButtonPress);
    EXPECT_EQ(highlight->getParent(), nice);
    // Child 0 is drawn first, which puts the highlight behind the row's label.
    EXPECT_EQ(nice->getChildIndex(highlight), 0);
    // Two units larger with a registration point of 1 on each axis, it sticks out one unit on
    // every side; the ping entry of height 50 gets 52.
    EXPECT_EQ(highlight->width, nice->width + 2.0f);
    EXPECT_EQ(highlight->height, nice->height + 2.0f);
    EXPECT_EQ(highlight->registrationX, 1.0f);
    EXPECT_EQ(highlight->registrationY, 1.0f);
    nice->dispatchEvent(kButtonRollOut);
    EXPECT_EQ(highlight->getParent(), nullptr);

    LabelButton* ping = row(GameMessageWindow::kPingIndex);
    ping->dispatchEvent(kButtonPress);
    EXPECT_EQ(highlight->getParent(), ping);
    EXPECT_EQ(highlight->height, 52.0f);
    // No release comes between the two presses: the highlight has to leave the ping entry by
    // itself.
    row(7)->dispatchEvent(kButtonPress);
    EXPECT_EQ(highlight->getParent(), row(7));
    row(7)->dispatchEvent(kButtonRelease);
    EXPECT_EQ(highlight->getParent(), nullptr);

    // Held while the rows are replaced: the highlight is not released with its row.
    row(8)->dispatchEvent(kButtonPress);
    window()->hide(false);
    gameState.gamePhase = GamePhaseGameOver;
    openWindow();
    // Released rows are really destroyed here. If the highlight went with its parent, the checks
    // below would use a dead object.
    flushReleasedObjects();
    EXPECT_EQ(window()->getHighlight(), highlight);
    EXPECT_EQ(highlight->getParent(), nullptr);
    row(30)->dispatchEvent(kButtonPress);
    EXPECT_EQ(highlight->getParent(), row(30));
}

TEST_F(HudMessageWindowTest, ThePingEntryOpensTheLocationPickForTheAudienceAndStaysOpen)
{
    gameState.gameMode = GameModeCoOp;
    openWindow();
    window()->getAudienceToggle()->toggle();
    // The press puts the highlight on, so that the click can be seen to take it off again at the
    // end.
    row(GameMessageWindow::kPingIndex)->dispatchEvent(kButtonPress);
    row(GameMessageWindow::kPingIndex)->dispatchEvent(kButtonClick);

    auto* targeting = dynamic_cast<TargetingWindow*>(controls->targetingWindow);
    ASSERT_NE(targeting, nullptr);
    EXPECT_TRUE(targeting->isOpen());
    ASSERT_NE(targeting->getOwnAction(), nullptr);
    EXPECT_EQ(targeting->getOwnAction()->actionType, ActionPing);
    // The audience travels with the pick from the start: 3 is the team, taken from the selected
    // toggle. Nothing is queued as a message, because the place is still to be chosen.
    EXPECT_EQ(targeting->actionParams[0], 3.0f);
    EXPECT_EQ(targeting->actionParams[1], 0.0f);
    EXPECT_TRUE(queued(ActionQuickMessage).empty());
    EXPECT_TRUE(window()->isOpen());
    EXPECT_EQ(window()->getHighlight()->getParent(), nullptr);

    // Closing the message window (5500) ends the pick as well.
    window()->hide(true);
    EXPECT_FALSE(targeting->isOpen());
}

TEST_F(HudMessageWindowTest, TheWindowSlidesInFromTheRightEdgeAndOutAgain)
{
    gameState.gameMode = GameModeCoOp;
    build();
    GameMessageWindow* w = window();
    const float screenW = screenMetrics.screenWidth;
    EXPECT_EQ(w->width, 120.0f);
    EXPECT_EQ(w->height, screenMetrics.screenHeight - 10.0f);
    // Pressed directly and not through openWindow(), which would wait until the slide was over.
    controls->onMessagePressed();
    // The slide starts 5 units beyond the right edge and ends at width 120 plus a margin of 5
    // inside it, at screenW - 125. The window is fully opaque from the start, so it is the
    // movement that brings it in.
    EXPECT_EQ(w->x, screenW + 5.0f);
    EXPECT_EQ(w->alpha, 1.0f);
    EXPECT_TRUE(w->isOpening());
    seconds(0.15f);
    EXPECT_GT(w->x, screenW - 125.0f);
    EXPECT_LT(w->x, screenW + 5.0f);
    seconds(0.2f);
    EXPECT_EQ(w->x, screenW - 125.0f);
    EXPECT_EQ(w->y, 5.0f);
    EXPECT_FALSE(w->isOpening());

    w->hide(true);
    seconds(0.35f);
    // After 0.35 s the window is already off the screen but still opaque and still closing. It
    // turns transparent and stops closing within the next 0.1 s, so code waiting for the end must
    // not go by the position alone.
    EXPECT_EQ(w->x, screenW + 5.0f);
    EXPECT_EQ(w->alpha, 1.0f);
    EXPECT_TRUE(w->isClosing());
    seconds(0.1f);
    EXPECT_EQ(w->alpha, 0.0f);
    EXPECT_FALSE(w->isClosing());
}

} // namespace
