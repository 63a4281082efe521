// The HUD's per-frame update on a HUD built headless: the level and prompt
// texts per mode, the arena scoreboard and countdown, the status, hit-point
// and power texts, the movement action, the picture of a saved game and the
// way into the game-over window.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/blocks/PowerGrid.h"
#include "game/characters/EnemyPlayer.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/BuildableObject.h"
#include "game/multiplayer/LocalPlayer.h"
#include "game/windows/GameOverWindow.h"
#include "game/world/TurnActionRecord.h"
#include "tests/game/app/HudTestSupport.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/Files.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

// Surrounds the HUD of HudTest with a local character, an opponent and a clean turn engine. The
// tests set globals or fields, call controls->update() as one frame and read the texts back, so
// state left behind by one test would show up in the next.
class HudFrameTest : public HudTest {
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        // The character, the opponent and the level are in place before build runs, so whatever it
        // makes finds them already set.
        player = new TerrainPlayerCharacter(nullptr, 0);
        player->isLocal = true;
        currentLocalCharacter = player;
        opponent = new EnemyPlayer(1);
        currentLevel = 1;
        build();
        resetTurnEngine();
        // A leftover "countdown_alert" key would make the countdown test believe that the alert
        // had already played.
        soundCooldowns.clear();
    }
    void TearDown() override
    {
        // The base is torn down first, while the player and the opponent it may still refer to are
        // alive.
        HudTest::TearDown();
        delete player;
        delete opponent;
        // Unlike the player member, this pointer is not declared in this fixture, so it is cleared
        // to leave nothing pointing at the deleted object.
        opponent = nullptr;
        playersList.clear();
        clearPlayerStats();
        soundCooldowns.clear();
        *getPowerGridEntry(gameState.localTeam) = PowerGridEntry{};
        // These values live outside the fixture, so a fresh fixture object does not reset them.
        currentLevel = 0;
        levelTimeLimit = levelTimer = attackTime = 0.0f;
        enemiesAlive = 0;
        currentSaveId.clear();
        flushReleasedObjects();
    }
    // Two player records make the game a multiplayer one.
    static void addPlayer(int32_t number, int32_t team, float kills, float deaths)
    {
        // The record holds only number and team. Kills and deaths are filed separately under the
        // player number, which is why emptying playersList has to go together with
        // clearPlayerStats.
        PlayerRecord record;
        record.playerNumber = number;
        record.team = team;
        playersList.push_back(record);
        addPlayerStat(number, "player_kills", kills);
        addPlayerStat(number, "player_deaths", deaths);
    }

    // Owned by the fixture and deleted in TearDown; currentLocalCharacter points to the same
    // object, except where a test sets it to null.
    TerrainPlayerCharacter* player = nullptr;
};

TEST_F(HudFrameTest, LevelAndPromptTextsFollowTheModeTable)
{
    // limit and elapsed become levelTimeLimit and levelTimer, and the running survival text shows
    // their difference. attackSeconds is shown as it stands by the modes that count the attack.
    struct Case {
        const char* name;
        int32_t mode;
        int32_t difficultyValue;
        int32_t level;
        bool idle;
        int32_t attack;
        int32_t enemies;
        float limit, elapsed, attackSeconds;
        const char* levelText;
        const char* promptText;
    };
    // In the running survival row 120 - 45 leaves 75 seconds, shown as 01:15. From a minute up the
    // minutes have two digits, below it one, so 65 seconds give 01:05 but 7 give 0:07. A single
    // enemy takes the singular, and larger counts get a thousands separator.
    const Case cases[] = {
        {"survival before the first level", GameModeSurvival, 0, 0, true, 0, 0, 0, 0, 0, "", ""},
        {"survival idle, no attack", GameModeSurvival, 0, 3, true, 0, 0, 0, 0, 0, "L.3 - Idle",
         "< Tap to start the attack"},
        {"survival idle, one enemy", GameModeSurvival, 0, 3, true, 1, 1, 0, 0, 0, "L.3 - Idle", "1 Enemy Left"},
        {"survival idle, many enemies", GameModeSurvival, 0, 3, true, 1, 1234, 0, 0, 0, "L.3 - Idle",
         "1,234 Enemies Left"},
        {"survival running", GameModeSurvival, 0, 2, false, 1, 5, 120.0f, 45.0f, 0, "L.2 - 01:15", ""},
        {"quickstart idle", GameModeQuickstart, 0, 4, true, 0, 0, 0, 0, 0, "L.4 - Idle", "< Tap to start the attack"},
        {"quickstart attacking", GameModeQuickstart, 0, 4, false, 1, 3, 0, 0, 65.0f, "L.4 - 01:05", ""},
        {"co-op attacking", GameModeCoOp, 1, 5, false, 1, 3, 0, 0, 7.0f, "L.5 - 0:07", ""},
        {"sandbox", GameModeSandbox, 0, 5, false, 1, 3, 100.0f, 0, 0, "", ""},
        // These keep whatever the texts showed.
        {"co-op hard", GameModeCoOp, 2, 5, true, 0, 0, 0, 0, 0, "kept", "kept"},
        {"arena alone", GameModeArena, 0, 5, true, 0, 0, 0, 0, 0, "kept", "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gameState.gameMode = c.mode;
        difficulty = c.difficultyValue;
        currentLevel = c.level;
        opponent->idle = c.idle;
        gameState.attackState = c.attack;
        enemiesAlive = c.enemies;
        levelTimeLimit = c.limit;
        levelTimer = c.elapsed;
        attackTime = c.attackSeconds;
        // A marker put in before each frame. It tells a text that update emptied, which reads "",
        // from one it did not touch, which still reads "kept".
        controls->levelText->setText("kept");
        controls->promptText->setText("kept");
        controls->update();
        EXPECT_EQ(controls->levelText->getText(), c.levelText);
        EXPECT_EQ(controls->promptText->getText(), c.promptText);
    }
}

TEST_F(HudFrameTest, TheLevelTextSitsBesideTheStartWaveButtonAndThePromptBelowIt)
{
    // The positions are set by the frame, not only when the HUD is built, so one update has to run
    // before they are compared.
    controls->update();
    TextField* level = controls->levelText;
    ASSERT_NE(controls->startWaveButton, nullptr);
    const Button* start = controls->startWaveButton;
    // The button's x plus half its width is its right edge, and the text begins 15 points beyond
    // that.
    EXPECT_FLOAT_EQ(level->x, start->x + start->width / 2.0f + 15.0f);
    EXPECT_FLOAT_EQ(level->y, -3.0f - level->height);
    EXPECT_FLOAT_EQ(controls->promptText->x, level->x);
    // Smaller y is lower here. A level text 20 points high would sit at -23 and the prompt at -41.
    EXPECT_FLOAT_EQ(controls->promptText->y, level->y - 18.0f);
}

TEST_F(HudFrameTest, TheArenaScoreboardRanksTeamsByTheirSummedScore)
{
    const int32_t me = getLocalPlayerNumber();
    // Counted up from the local number so that none of them can be the local player, whose line
    // reads "You" instead of a number.
    const int32_t a = me + 1, b = me + 2, c = me + 3;
    struct Player {
        int32_t number, team;
        float kills, deaths;
    };
    struct Case {
        const char* name;
        std::vector<Player> players;
        std::string board;
    };
    const std::string pa = std::to_string(a), pb = std::to_string(b), pc = std::to_string(c);
    // A kill is worth 100 and a death takes off 1. Team 1 has 2 kills and 4 deaths over its two
    // players, which is 200 - 4 = 196, the same as team 2 with its single 2:4 player. Team 12 has
    // 3 kills and no death, hence 300, and its line is labelled "Team 2".
    const std::vector<Case> cases = {
        // Team 12 (300) first; teams 1 and 2 tie on 196 and share place 2,
        // team 1 before team 2, its players in record order.
        {"teams with a tie",
         {{me, 1, 2, 1}, {a, 2, 2, 4}, {b, 1, 0, 3}, {c, 12, 3, 0}},
         "1. Player " + pc + " - Team 2 - 3:0\n" + "2. You - Team 1 - 2:1\n" + "2. Player " + pb +
             " - Team 1 - 0:3\n" + "2. Player " + pa + " - Team 2 - 2:4\n"},
        // One player a team, no tie: as many places as players, no team names.
        {"every player alone", {{me, 1, 0, 2}, {a, 2, 1, 0}}, "1. Player " + pa + " - 1:0\n" + "2. You - 0:2\n"},
        // Two lone players tie: fewer places than players brings the teams in.
        {"two alone tie",
         {{me, 3, 1, 0}, {a, 1, 1, 0}},
         "1. Player " + pa + " - Team 1 - 1:0\n" + "1. You - Team 3 - 1:0\n"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Both stores are emptied, or the previous row's players and their scores would be ranked
        // with this row's.
        playersList.clear();
        clearPlayerStats();
        for (const Player& p : each.players)
            addPlayer(p.number, p.team, p.kills, p.deaths);
        EXPECT_EQ(Controls::arenaScoreboard(), each.board);
    }

    // In a multiplayer arena the level text shows it, except on every tenth frame.
    gameState.gameMode = GameModeArena;
    // The two players of the last row are still recorded, which makes this a multiplayer game and
    // cases.back() the board to expect.
    ASSERT_TRUE(isMultiplayerGame());
    frameCount = 21;
    controls->update();
    EXPECT_EQ(controls->levelText->getText(), cases.back().board);
    controls->levelText->setText("old");
    frameCount = 30;
    controls->update();
    EXPECT_EQ(controls->levelText->getText(), "old");
}

TEST_F(HudFrameTest, TheArenaCountdownTurnsRedAtTenSecondsAndAlertsOnEvenSecondsOnly)
{
    gameState.gameMode = GameModeArena;
    gameState.gamePhase = GamePhaseBattle;
    // The countdown is tested in a multiplayer arena; with no second player the prompt would keep
    // its text, as the "arena alone" row of the mode table shows.
    addPlayer(getLocalPlayerNumber(), 1, 0, 0);
    addPlayer(getLocalPlayerNumber() + 1, 2, 0, 0);
    levelTimeLimit = 100.0f;
    TextField* prompt = controls->promptText;
    // Sets the elapsed time so that the given number of seconds is left, then runs one frame.
    // at(10.5f) puts levelTimer at 89.5 of 100.
    const auto at = [&](float left) {
        levelTimer = levelTimeLimit - left;
        controls->update();
    };
    // Playing the alert leaves its key in the cool-down map, so the key's presence stands for the
    // sound.
    const auto alerted = [] { return soundCooldowns.count("countdown_alert") == 1; };

    prompt->alpha = 0.4f;
    // The fraction is dropped for the text, so 10.5 seconds read 0:10, and the prompt is still
    // white at normal size.
    at(10.5f);
    EXPECT_EQ(prompt->getText(), "0:10");
    EXPECT_EQ(prompt->getColor(), 0xFFFFFF);
    EXPECT_FLOAT_EQ(prompt->scaleX, 1.0f);
    EXPECT_FLOAT_EQ(prompt->registrationY, 0.0f);
    EXPECT_FLOAT_EQ(prompt->alpha, 0.4f) << "the colour leaves the alpha alone";
    EXPECT_FALSE(alerted());

    at(9.5f); // second 9: red and large, but odd
    EXPECT_EQ(prompt->getColor(), 0xCC0000);
    EXPECT_FLOAT_EQ(prompt->scaleX, 1.5f);
    EXPECT_FLOAT_EQ(prompt->scaleY, 1.5f);
    EXPECT_FLOAT_EQ(prompt->registrationY, 3.0f);
    EXPECT_FALSE(alerted());

    at(8.9f); // second 8: the alert, with its 1.5 s cool-down
    ASSERT_TRUE(alerted());
    EXPECT_FLOAT_EQ(soundCooldowns["countdown_alert"], 1.5f);
    // Moved away from 1.5 by hand, because a second alert would write 1.5 again and so give itself
    // away.
    soundCooldowns["countdown_alert"] = 0.5f;
    at(8.2f); // still cooling down: not played again, the key keeps counting
    EXPECT_FLOAT_EQ(soundCooldowns["countdown_alert"], 0.5f);
    // Acts as the end of the cool-down, so second 6, which is even, may alert again.
    soundCooldowns.clear();
    at(6.4f);
    EXPECT_TRUE(alerted());

    // Outside the fight phase it only turns red.
    soundCooldowns.clear();
    gameState.gamePhase = GamePhaseBuild;
    // Second 4 is even and the map is empty, so only the build phase holds the alert back.
    at(4.0f);
    EXPECT_EQ(prompt->getColor(), 0xCC0000);
    EXPECT_FALSE(alerted());

    // Back above ten seconds it is white at scale 1 again.
    at(30.0f);
    EXPECT_EQ(prompt->getColor(), 0xFFFFFF);
    EXPECT_FLOAT_EQ(prompt->scaleX, 1.0f);
    EXPECT_FLOAT_EQ(prompt->registrationY, 0.0f);
}

TEST_F(HudFrameTest, AFrameWithoutInputQueuesNoMovementAction)
{
    ASSERT_NE(controls->moveStick, nullptr);
    controls->update();
    controls->update();
    // Two frames are run, so neither the first one nor a repeat may queue an action for a stick at
    // rest.
    EXPECT_TRUE(queued(9).empty());

    // A look drag is input: one action, then the input is used up.
    controls->setLookInput(2.0f, -3.0f, 0.0f);
    controls->update();
    ASSERT_EQ(queued(9).size(), 1u);
    EXPECT_FLOAT_EQ(queued(9)[0].params[0], 2.0f);
    EXPECT_FLOAT_EQ(queued(9)[0].params[1], -3.0f);
    controls->update();
    // Still the one action from before: the queue has not been emptied, and a second entry would
    // mean that the same look input had been sent twice.
    EXPECT_EQ(queued(9).size(), 1u);
}

TEST_F(HudFrameTest, TheStatusTextNamesEachEffectOnItsOwnLineAndFlickers)
{
    struct Case {
        bool slowed, stunned;
        const char* text;
    };
    const Case cases[] = {
        {false, false, ""},
        {true, false, "SLOWED!"},
        {false, true, "STUNNED!"},
        {true, true, "SLOWED!\nSTUNNED!"},
    };
    for (const Case& c : cases) {
        player->slowed = c.slowed;
        player->stunned = c.stunned;
        controls->update();
        EXPECT_EQ(controls->statusText->getText(), c.text);
    }
    // The flicker goes by the alpha it finds: from 1 it drops to 0.2, then to 0.6, then to 0.2
    // again. The start is fixed here because the frames of the loop above have already moved it.
    controls->statusText->alpha = 1.0f;
    std::vector<float> alphas;
    for (int i = 0; i < 4; ++i) {
        controls->update();
        alphas.push_back(controls->statusText->alpha);
    }
    // An exact comparison, so update has to assign these two values rather than reach them by
    // adding steps.
    EXPECT_EQ(alphas, (std::vector<float>{0.2f, 0.6f, 0.2f, 0.6f}));

    // Without a local character the text goes.
    currentLocalCharacter = nullptr;
    controls->update();
    EXPECT_EQ(controls->statusText->getText(), "");
}

TEST_F(HudFrameTest, TheFlyButtonsFadeInWhileTheCharacterIsHeldAndOutAfter)
{
    Button* up = controls->flyUpButton;
    Button* down = controls->flyDownButton;
    up->alpha = down->alpha = 0.0f;
    // A count rather than a flag; above zero the character is held and the buttons fade in.
    player->immobilizedCount = 1;
    for (int i = 0; i < 3; ++i)
        controls->update();
    // 60 frames a second: half of the 0.1 s fade.
    EXPECT_NEAR(up->alpha, 0.5f, 1e-4f);
    EXPECT_NEAR(down->alpha, 0.5f, 1e-4f);
    // Eight frames in all make 0.133 s, more than the whole 0.1 s fade, so without the clamp the
    // alpha would pass 1.
    for (int i = 0; i < 5; ++i)
        controls->update();
    EXPECT_FLOAT_EQ(up->alpha, 1.0f) << "clamped at 1";
    player->immobilizedCount = 0;
    // Six frames are the full fade; the seventh makes up for rounding in the steps, and the alpha
    // has to stop at 0.
    for (int i = 0; i < 7; ++i)
        controls->update();
    EXPECT_FLOAT_EQ(up->alpha, 0.0f);
    EXPECT_FLOAT_EQ(down->alpha, 0.0f);
}

TEST_F(HudFrameTest, HitPointTextsAndThePowerCounter)
{
    // The fraction is not shown: 37.4 of 50 reads 37/50.
    player->hp = 37.4f;
    player->maxHp = 50.0f;
    gameState.barracksGame = true;
    controls->update();
    EXPECT_EQ(controls->hpText->getText(), "HP: 37/50");
    EXPECT_EQ(controls->bhpText->getText(), "BHP: 0/0") << "a barracks game before its barracks stands";
    gameState.barracksGame = false;
    controls->update();
    EXPECT_EQ(controls->bhpText->getText(), "");

    // Without a character the text falls back to zeros instead of keeping the last hit points.
    currentLocalCharacter = nullptr;
    controls->update();
    EXPECT_EQ(controls->hpText->getText(), "HP: 0/0");

    // Day and night modes show no hit points while the enemy rests.
    gameState.gameMode = GameModeSandbox;
    // The resting enemy is what empties both texts, since clearing idle below brings the HP text
    // back with the mode unchanged.
    opponent->idle = true;
    controls->update();
    EXPECT_EQ(controls->hpText->getText(), "");
    EXPECT_EQ(controls->bhpText->getText(), "");
    opponent->idle = false;
    controls->update();
    EXPECT_EQ(controls->hpText->getText(), "HP: 0/0");

    ASSERT_NE(controls->powerCounter, nullptr);
    // The entry belongs to the local team and lasts beyond this test, so TearDown resets it.
    PowerGridEntry* grid = getPowerGridEntry(gameState.localTeam);
    struct Case {
        float demand, capacity;
        const char* text;
        int32_t colour;
    };
    // Red needs a demand above the capacity; 20 of 20 is still white. The numbers are rounded for
    // display, so 20.6 reads 21.
    const Case cases[] = {
        {12.0f, 20.0f, "12/20", 0xFFFFFF},
        {20.0f, 20.0f, "20/20", 0xFFFFFF},
        {20.6f, 20.0f, "21/20", 0xFF0000},
    };
    for (const Case& c : cases) {
        grid->demand = c.demand;
        grid->capacity = c.capacity;
        controls->update();
        EXPECT_EQ(controls->powerCounter->getText(), c.text);
        EXPECT_EQ(controls->powerCounter->getColor(), c.colour) << c.text;
    }
    // The text is aligned to the right of its field, so it begins at x + width - text width. The
    // icon goes its own width to the left of that, moved back 2 points towards the text, and so
    // follows the text as it grows or shrinks.
    TextField* counter = controls->powerCounter;
    EXPECT_FLOAT_EQ(controls->powerIcon->x,
                    counter->x + counter->width - counter->getTextWidth() - controls->powerIcon->width + 2.0f);
    EXPECT_FLOAT_EQ(controls->powerIcon->y, counter->y - 9.0f);
}

TEST_F(HudFrameTest, WhileFightingTheCentreMessageSaysReloadingOnlyWhileAReloadRuns)
{
    // The group values and the duration are there to give reload something to run, which the
    // assertion after it confirms. No time is stepped in this test, so the 2 seconds cannot run
    // out by themselves.
    auto* item = new BuildableObject(200);
    item->groupSize = 6.0f;
    item->groupUses = 1;
    item->reloadDuration = 2.0f;
    // The HUD learns of the reload through the character's selected object.
    player->selectedObject = item;

    // Outside the fight state the frame leaves the centre message alone.
    controls->showMessage("Tap to position your barracks...");
    item->reload(false);
    ASSERT_TRUE(item->isReloading());
    controls->update();
    EXPECT_EQ(controls->message, "Tap to position your barracks...");

    // The reload is already running at this point, so the change of state alone is what makes the
    // next frame show it.
    ASSERT_TRUE(controls->setState(Controls::kStateFighting));
    controls->update();
    EXPECT_EQ(controls->message, "Reloading");
    item->cancelReload();
    controls->update();
    EXPECT_EQ(controls->message, "") << "hidden once the reload is over";

    // The item is deselected before it is released, since the character lives on until TearDown
    // and would otherwise keep a pointer to it.
    player->selectedObject = nullptr;
    item->release(0);
}

// The capture arriving from the graphics driver, as event 3 brings it.
void deliverCapture(const std::vector<uint8_t>& pixels, int side)
{
    // The event is on the stack and carries only a pointer to the pixels, so the listeners have to
    // finish with both before the dispatch returns. The buffer must hold side * side * 4 bytes.
    DataEvent event(IGraphics::kScreenshotEvent);
    event.pointerValues["pixels"] = const_cast<uint8_t*>(pixels.data());
    event.intValues["width"] = side;
    event.intValues["height"] = side;
    getGraphicsModuleDispatcher().dispatchEventObject(&event);
}

TEST_F(HudFrameTest, AScreenshotIsKeptOnlyForASavedGame)
{
    // The process id keeps test runs going on at the same time out of each other's folder, which
    // has to start empty for the checks below.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("cv-hud-frame-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string savedDocuments = documentsDirectory;
    documentsDirectory = folder.string() + "/";

    // The screenshot mode: controls hidden, the catcher takes the next tap.
    controls->startScreenshotMode();
    EXPECT_TRUE(controls->isScreenshotCatcherShown());
    // Taken with the catcher already shown, so the flash is the only addition after the tap.
    const int32_t children = controls->getNumChildren();
    controls->screenshotCatcher->dispatchEvent(kButtonClick);
    // The flash is the layer's newest child; the catcher goes on the next frame.
    ASSERT_EQ(controls->getNumChildren(), children + 1);
    EXPECT_NE(dynamic_cast<Fill*>(controls->getChildAt(controls->getNumChildren() - 1)), nullptr);
    EXPECT_TRUE(controls->isScreenshotCatcherShown());
    stepUpdateFrames(2);
    EXPECT_FALSE(controls->isScreenshotCatcherShown());
    // The centred square, scaled to 256 x 256.
    EXPECT_EQ(graphics->getScreenshotRequest().requested, 1);
    // The engine truncates the width it derives on a screen of this aspect.
    EXPECT_EQ(graphics->getScreenshotRequest().outputHeight, 256);
    EXPECT_NEAR(graphics->getScreenshotRequest().outputWidth, 256, 1);
    // The flash has to be gone before children are counted again, or its removal would hide the
    // arrival of the thumbnail.
    seconds(0.6f); // the flash has faded and gone

    // 4 by 4 pixels of four bytes each, 64 bytes, matching the side passed to deliverCapture.
    const std::vector<uint8_t> pixels(4 * 4 * 4, 200);
    currentSaveId.clear();
    deliverCapture(pixels, 4);
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "a game never saved keeps no picture";

    // With an id the same capture is written, and the id becomes part of the file name.
    currentSaveId = "17";
    const int32_t before = controls->getNumChildren();
    deliverCapture(pixels, 4);
    EXPECT_TRUE(std::filesystem::exists(folder / "game17.png"));
    ASSERT_EQ(controls->getNumChildren(), before + 1) << "the thumbnail";
    DisplayObject* thumbnail = controls->getChildAt(controls->getNumChildren() - 1);
    EXPECT_FLOAT_EQ(thumbnail->width, 100.0f);
    EXPECT_FLOAT_EQ(thumbnail->x, 10.0f);
    // It waits 2 s, slides out over 0.2 s and is released.
    seconds(2.3f);
    // The 2.3 seconds cover the wait and the slide, 2.2 together. The flush then disposes of the
    // released thumbnail before the children are counted.
    flushReleasedObjects();
    EXPECT_EQ(controls->getNumChildren(), before);

    documentsDirectory = savedDocuments;
    std::filesystem::remove_all(folder);
}

TEST_F(HudFrameTest, GameOverPausesAndOpensTheGameOverWindow)
{
    controls->showGameOver();
    EXPECT_TRUE(paused);
    // Lifted so that the second call has to pause the game by itself.
    unpauseGame();
    // With its window it opens it.
    auto* window = new Window();
    // A plain Window takes the place of the HUD's own game-over window, so only opening is tested.
    // It is handed to the HUD with addWindow, and the test does not delete it.
    controls->gameOverWindow = window;
    controls->addWindow(window);
    controls->showGameOver();
    EXPECT_TRUE(paused);
    EXPECT_TRUE(window->isOpen() || window->isOpening());
    unpauseGame();
}

TEST_F(HudFrameTest, TheModalGameOverMarksTheWindowAndOpensItOnce)
{
    // The cast also checks the type: the HUD's member has to hold a GameOverWindow for the
    // victorious field to be there.
    auto* window = dynamic_cast<GameOverWindow*>(controls->gameOverWindow);
    ASSERT_NE(window, nullptr) << "the HUD makes the game-over window";
    EXPECT_EQ(window->victorious, 0);
    controls->showGameOverModal();
    EXPECT_EQ(window->victorious, 1);
    EXPECT_TRUE(window->isOpen() || window->isOpening());
    // Asked again while it is open, it stays as it is.
    controls->showGameOverModal();
    EXPECT_TRUE(window->isOpen() || window->isOpening());
    // Gives the opening time to finish before the window is hidden, and the half second after that
    // does the same for the hiding.
    seconds(1.0f);
    window->hide(false);
    seconds(0.5f);
    // The pause is global and would otherwise last into the next test.
    unpauseGame();
}

TEST_F(HudFrameTest, TheGameOverPhaseShowsTheGameOverAfterItsDelay)
{
    auto* window = new Window();
    controls->gameOverWindow = window;
    controls->addWindow(window);
    // Goes through the setter instead of writing gameState.gamePhase as the countdown test does,
    // because the setter is what schedules the delayed call.
    setGamePhase(GamePhaseGameOver);
    EXPECT_TRUE(isCallScheduled(FunctorWrapper(controls, &Controls::showGameOver), -1));
    // The two waits bracket the delay: nothing has happened after 1.4 seconds, and by 1.6 the game
    // is paused and the window is opening.
    seconds(1.4f);
    EXPECT_FALSE(paused);
    EXPECT_FALSE(window->isOpen() || window->isOpening());
    seconds(0.2f);
    EXPECT_TRUE(paused);
    EXPECT_TRUE(window->isOpen() || window->isOpening());
    unpauseGame();
}

} // namespace
