// The equip screen in the running application: the menu switches to it and
// its Start leads into a game that has the chosen colour and bot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/EquipScreen.h"
#include "game/app/Environment.h"
#include "game/app/MainMenu.h"
#include "game/characters/Bot.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/GameSession.h"
#include "tests/game/app/ApplicationTestSupport.h"
#include "velmar/engine/drawables/Model.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/ColorSlider.h"
#include "velmar/engine/ui/LabelButton.h"

namespace {

class EquipStartTest : public ApplicationTest {
protected:
    // The tests change colours and tutorial flags in the shared profile, so it is reset once the
    // application is down.
    void TearDown() override
    {
        ApplicationTest::TearDown();
        resetCurrentPlayer();
    }

    // The menu on the equip screen, arrived, for a new game of the mode.
    EquipScreen* openEquip(int32_t mode)
    {
        // The mode has to be set before the menu switches, because the equip screen chooses its
        // sections from the game state while it is being built.
        startNewGame(mode);
        currentMainMenu->setState(EquipScreen::kSubScreen);
        EquipScreen* equip = nullptr;
        // The switch takes several frames, so the sub screen is looked up again on each turn.
        // Until it is the equip screen the cast gives null, and the wait ends only when the screen
        // reports that it has entered.
        runUntil([&] {
            equip = currentMainMenu ? dynamic_cast<EquipScreen*>(currentMainMenu->getCurrentSubScreen()) : nullptr;
            return equip && equip->isEntered();
        });
        return equip;
    }

    void pressStart(EquipScreen* equip)
    {
        // The click event takes the same way through the button's listener as a player's tap.
        equip->getPlayButton()->dispatchEvent(kButtonClick);
    }
};

TEST_F(EquipStartTest, StartTakesTheChosenColourAndBotIntoTheNewGame)
{
    startAtMenu();
    // A coloured start (the default greys keep the slider on greys).
    currentPlayerProfile().colors[0] = 0xff0000;
    EquipScreen* equip = openEquip(GameModeSurvival);
    ASSERT_NE(equip, nullptr);
    equip->getBotGroup().selectByValue(300, true);
    // Hue 2 of the slider is pure green.
    equip->getColorSlider()->setValue(true, 2.0f);
    ASSERT_EQ(currentPlayerProfile().colors[0], 0x00ff00);
    // The count is taken after the colour change, so the one extra save belongs to the press of
    // Start.
    const int32_t savesBefore = getPlayerSaveCount();
    pressStart(equip);
    // The changed colour is saved with the profile.
    EXPECT_EQ(getPlayerSaveCount(), savesBefore + 1);

    ASSERT_TRUE(reach(ScreenGame));
    // Reaching the game screen does not yet mean that the world has started, so the test goes on
    // running frames until both the character and the bot exist.
    ASSERT_TRUE(runUntil([] { return currentLocalCharacter != nullptr && currentLocalBot != nullptr; }));
    EXPECT_EQ(gameState.gameMode, GameModeSurvival);
    EXPECT_EQ(currentLocalBot->objectType, 300);
    EXPECT_EQ(currentLocalBot->playerNumber, currentLocalCharacter->playerNumber);
    auto* character = dynamic_cast<TerrainPlayerCharacter*>(currentLocalCharacter);
    ASSERT_NE(character, nullptr);
    ASSERT_NE(getPlayerRecord(-1), nullptr);
    // The record is brought up to date from the profile before its colour is read.
    syncLocalPlayerRecord();
    EXPECT_EQ(getPlayerRecord(-1)->colors[0], 0x00ff00);
    // The character's headband wears colour 1.
    if (character->helmetModel)
        if (Model::PartState* band = character->helmetModel->getPartState("headband")) {
            EXPECT_EQ(band->bytes[0], 0x00);
            EXPECT_EQ(band->bytes[1], 0xff);
            EXPECT_EQ(band->bytes[2], 0x00);
        }
}

// The case that asks comes last because it stays on the menu. The other two go into a game and
// have to return to the menu before the next case can open the equip screen.
TEST_F(EquipStartTest, StartingWithoutABotAsksOnlyWhileBotsAreAllowedAndTheBotTutorialIsUnseen)
{
    struct Case {
        const char* name;
        int32_t mode;
        bool tutorialSeen;
        bool asks;
    };
    const std::vector<Case> cases = {
        {"survival, bot tutorial seen", GameModeSurvival, true, false},
        {"arena: no bots", GameModeArena, false, false},
        {"survival, never chose a bot", GameModeSurvival, false, true},
    };
    RecordingTopLayer* top = startAtMenu();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag decides whether Start asks, so it is set anew for each case, before the screen
        // opens.
        profileSettings().tutorials[EquipScreen::kBotTutorial] = c.tutorialSeen;
        top->alerts.clear();
        EquipScreen* equip = openEquip(c.mode);
        ASSERT_NE(equip, nullptr);
        pressStart(equip);
        // A short run gives the question time to appear, and in the cases without one it gives a
        // wrong question the same chance to show.
        runSeconds(0.2f);
        if (c.asks) {
            EXPECT_EQ(top->alerts, (std::vector<std::string>{EquipScreen::kNoBotQuestion}));
            // Still being on the menu shows that the question holds the start back.
            EXPECT_EQ(application->getState(), ScreenMainMenu);
            continue;
        }
        EXPECT_TRUE(top->alerts.empty());
        ASSERT_TRUE(reach(ScreenGame));
        EXPECT_EQ(gameState.chosenBotId, -1);
        ASSERT_TRUE(application->setState(ScreenMainMenu));
        ASSERT_TRUE(reach(ScreenMainMenu));
        // The recorder is set up again after the trip through the game, and the next case has to
        // read the new one.
        top = recordAlerts();
    }
}

} // namespace
