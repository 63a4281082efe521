// The HUD's messages, warnings, counters and markers, on a HUD built headless.

#include <string>
#include <utility>
#include <vector>

#include "game/characters/EnemyPlayer.h"
#include "game/effects/ControlsEffects.h"
#include "game/items/BuildableObject.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/windows/LevelCompleteWindow.h"
#include "game/windows/MiniMapCompass.h"
#include "velmar/engine/ui/Window.h"
#include "tests/game/app/HudTestSupport.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/TextField.h"

namespace {

// A top layer that keeps the messages it is asked to show.
class RecordingTopLayer : public TopLayer {
public:
    // Stores the text and duration and shows nothing. Callers get null instead of a label box and
    // must not rely on one.
    LabelBox* showMessageDefault(const std::string& text, int32_t, float duration) override
    {
        shown.emplace_back(text, duration);
        return nullptr;
    }
    // Text and duration in the order the messages came in.
    std::vector<std::pair<std::string, float>> shown;
};

// Replaces the global top layer with a recording one and starts with two empty currencies, level 1
// and no cost override. Globals changed by the tests are saved or reset here, because the HUD
// reads them directly.
class HudMessagesTest : public HudTest {
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        // The old pointers are kept so that TearDown can put them back; this fixture doesn't own
        // them.
        savedTop = topLayer;
        savedLayer3D = layer3D;
        top = new RecordingTopLayer();
        topLayer = top;
        clearCurrencies();
        // Registered before any HUD is built, so the counters find both currencies, each with an
        // amount of 0.
        registerCurrency("gold", "Gold", "", "", 0, 0);
        registerCurrency("minerals", "Minerals", "", "", 0, 0);
        setCostOverride(false);
        currentLevel = 1;
    }
    void TearDown() override
    {
        delete opponent;
        opponent = nullptr;
        // The HUD's tear-down runs while the recording layer is still in place. Each global is
        // pointed back before its replacement is deleted, so neither topLayer nor layer3D ever
        // refers to a deleted object.
        HudTest::TearDown();
        topLayer = savedTop;
        delete top;
        layer3D = savedLayer3D;
        delete world;
        setCostOverride(false);
        clearCurrencies();
        flushReleasedObjects();
        currentLevel = 1;
        // One test fills the list to get a multiplayer game; left filled, it would turn later
        // tests into multiplayer ones.
        playersList.clear();
    }
    // Sets the sides the enemy comes from: 0 south, 1 north, 2 east, 3 west. The list is padded to
    // four with -1 for "none", so {1, 2} becomes 1, 2, -1, -1 and an empty list means no side at
    // all. The opponent is made on the first call and reused later.
    void enemyFrom(std::vector<int32_t> d, bool idle)
    {
        if (!opponent)
            opponent = new EnemyPlayer(1);
        d.resize(4, -1);
        opponent->setDirections(d[0], d[1], d[2], d[3]);
        opponent->idle = idle;
    }
    std::vector<std::string> topTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& [text, seconds] : top->shown)
            texts.push_back(text);
        return texts;
    }
    // A 3D layer whose camera stands at the origin looking down -z.
    Camera* useCamera()
    {
        // The fixture owns this layer through world and deletes it in TearDown, so a test calls
        // this once.
        world = new Layer3D();
        Camera* camera = world->getCamera();
        camera->setScreenSize(screenMetrics.screenWidth, screenMetrics.screenHeight);
        camera->setPosition(0.0f, 0.0f, 0.0f);
        // The matrices are refreshed after size and position are set, so that projections use the
        // new values.
        camera->updateMatrices();
        layer3D = world;
        return camera;
    }

    // Owned by the fixture, as is world; the two saved pointers are borrowed.
    RecordingTopLayer* top = nullptr;
    TopLayer* savedTop = nullptr;
    Layer3D* savedLayer3D = nullptr;
    Layer3D* world = nullptr;
};

// Needs no fixture, as the text is made by a static function from its three arguments alone.
TEST(HudWaveWarningText, DirectionsAreNamedAndJoinedAndTheTextFollowsLevelAndIdleFlag)
{
    const std::string spotted = "Enemy units have been spotted approaching from the ";
    const std::string gathering = "The enemy is gathering for a stronger attack from the ";
    struct Case {
        std::vector<int32_t> directions;
        int32_t level;
        bool idle;
        std::string expected;
    };
    // The names keep the order of the codes, with commas between them and "and" before the last.
    // The gathering text needs both the idle flag and a level above 1, and ends in dots instead of
    // an exclamation mark. Without directions the text is empty, whatever the flag says.
    const Case cases[] = {
        {{1, 2, 0}, 1, false, spotted + "north, east and south!"},
        {{1, 2}, 4, false, spotted + "north and east!"},
        {{3}, 2, false, spotted + "west!"},
        {{7}, 2, false, spotted + "west!"},  // any unknown code reads west
        {{0, 1, 2, 3}, 5, false, spotted + "south, north, east and west!"},
        {{0}, 1, true, spotted + "south!"},  // the first level never says gathering
        {{0}, 2, true, gathering + "south..."},
        {{2, 3}, 9, true, gathering + "east and west..."},
        {{}, 3, false, ""},
        {{}, 3, true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Controls::waveWarningText(c.directions, c.level, c.idle), c.expected)
            << "level " << c.level << " idle " << c.idle << " with " << c.directions.size() << " directions";
}

TEST_F(HudMessagesTest, SurvivalLevelOneWarnsAtOnceThroughTheTopLayerAndTheFightPhaseCallWarnsNothing)
{
    build();
    // The enemy is idle, yet the first level still gives the spotted text.
    enemyFrom({1, 2}, true);
    gameDispatcher.dispatchEvent(GameEventLevelChanged);
    ASSERT_EQ(top->shown.size(), 1u);
    EXPECT_EQ(top->shown[0].first, "Enemy units have been spotted approaching from the north and east!");
    EXPECT_FLOAT_EQ(top->shown[0].second, 2.0f);

    // Calling the handler without an event must not warn a second time, so the count stays at one.
    controls->onLevelChanged(nullptr);  // survival, called with none
    EXPECT_EQ(top->shown.size(), 1u);
}

TEST_F(HudMessagesTest, WithoutDirectionsOrWithoutAnEnemyPlayerNoWarningIsShown)
{
    build();
    // There is no enemy player yet at this point, so the call has to cope with that. The second
    // call has one, but its four sides are all -1, which gives an empty text that isn't shown.
    controls->showWaveWarning();
    enemyFrom({}, false);
    controls->showWaveWarning();
    EXPECT_TRUE(top->shown.empty());
}

TEST_F(HudMessagesTest, ModesDecideBetweenPulseWarningAndNothing)
{
    build();
    enemyFrom({2}, false);
    ASSERT_NE(controls->compass, nullptr);
    // Marker indexes are the direction codes, so marker 2 belongs to the enemy coming from the
    // east.
    Sprite* east = controls->compass->getMarker(2);
    ASSERT_NE(east, nullptr);
    struct Case {
        int32_t mode;
        int32_t difficultyValue;
        bool pulses;
        bool warns;
    };
    // Pulse and warning are decided separately: quickstart pulses without a text, co-op does both,
    // and hard difficulty silences co-op completely.
    const Case cases[] = {
        {GameModeQuickstart, 0, true, false},
        {GameModeCoOp, 0, true, true},
        {GameModeCoOp, DifficultyHard, false, false},
        {GameModeSandbox, 0, false, false},
        {GameModeArena, 0, false, false},
    };
    for (const Case& c : cases) {
        // Animations are stopped before the marker is cleared; a pulse left from the previous case
        // would light it again and spoil the result.
        stopAllAnimations();
        east->alpha = 0.0f;
        top->shown.clear();
        gameState.gameMode = c.mode;
        difficulty = c.difficultyValue;
        gameDispatcher.dispatchEvent(GameEventLevelChanged);
        // Half a second is enough for a pulse to bring the marker close to full alpha.
        seconds(0.5f);
        EXPECT_EQ(east->alpha > 0.9f, c.pulses) << "mode " << c.mode << " difficulty " << c.difficultyValue;
        EXPECT_EQ(!top->shown.empty(), c.warns) << "mode " << c.mode << " difficulty " << c.difficultyValue;
    }
}

TEST_F(HudMessagesTest, ThePulseAskedForLightsTheApproachSidesOnTheCompass)
{
    build();
    enemyFrom({1}, false);
    controls->pulseCompass(3.0f, 1.0f);
    seconds(0.5f);
    EXPECT_NEAR(controls->compass->getMarker(1)->alpha, 1.0f, 1e-4f);
    EXPECT_EQ(controls->compass->getMarker(1)->getColor(), MiniMapCompass::kAttackColour);
    // A side without enemies stays dark, which shows that the pulse follows the directions and
    // doesn't light the whole compass.
    EXPECT_LT(controls->compass->getMarker(0)->alpha, 0.01f);
}

TEST_F(HudMessagesTest, TheCentreMessagePulsesKeepsItsPulseForTheSameTextAndFadesAwayWhenHidden)
{
    build();
    controls->showMessage("Respawn in 3 seconds...");
    TextField* field = controls->centreMessage;
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getParent(), controls);
    EXPECT_EQ(field->getText(), "Respawn in 3 seconds...");
    EXPECT_EQ(field->getColor(), 0xDDDDDD);
    // The text starts invisible and rises from there, so it can't be seen in the frame in which it
    // is set.
    EXPECT_FLOAT_EQ(field->alpha, 0.0f);
    seconds(0.5f);
    const float midPulse = field->alpha;
    EXPECT_GT(midPulse, 0.05f);
    EXPECT_LT(midPulse, 0.95f);

    // Callers can repeat the same text, for instance on every frame of a countdown, without the
    // pulse jumping back to 0.
    controls->showMessage("Respawn in 3 seconds...");
    EXPECT_EQ(controls->centreMessage, field);
    EXPECT_FLOAT_EQ(field->alpha, midPulse) << "the same text does not restart the pulse";
    seconds(0.45f);
    const float nearTop = field->alpha;
    EXPECT_GT(nearTop, 0.9f);
    // This reaches 2 s after the start. The alpha rose from 0 to 1 in the first second and fell to
    // 0.1 in the next; one second later it is back at 1.
    seconds(1.05f);
    EXPECT_NEAR(field->alpha, 0.1f, 0.02f) << "the pulse swings between 1 and 0.1, a second each way";
    seconds(1.0f);
    EXPECT_NEAR(field->alpha, 1.0f, 0.02f);

    controls->showMessage("Respawn in 2 seconds...");
    // A new text goes into the same field, so no second field is stacked on the first.
    EXPECT_EQ(controls->centreMessage, field);
    EXPECT_EQ(field->getText(), "Respawn in 2 seconds...");

    // The HUD forgets the field at once but keeps it as a child until it has faded. A message
    // shown meanwhile gets a field of its own, and the local pointer is the one way left to watch
    // the old one.
    controls->hideMessage();
    EXPECT_EQ(controls->centreMessage, nullptr);
    EXPECT_TRUE(controls->message.empty());
    seconds(0.5f);
    EXPECT_GT(field->alpha, 0.0f) << "fading, not gone at once";
    seconds(0.7f);
    // The field may be destroyed here, so afterwards its address is looked up and never followed.
    flushReleasedObjects();
    EXPECT_FALSE(controls->containsChild(field)) << "the faded message is released";

    controls->showMessage("Again");
    ASSERT_NE(controls->centreMessage, nullptr);
    controls->showMessage("");
    EXPECT_EQ(controls->centreMessage, nullptr) << "an empty text hides it";
}

TEST_F(HudMessagesTest, TheScannerTextIsUpperCaseAndFadesAfterItsTime)
{
    build();
    controls->showScannerText("Hostile", 1.0f);
    TextField* text = controls->scannerText;
    EXPECT_EQ(text->getText(), "HOSTILE");
    EXPECT_FLOAT_EQ(text->alpha, 1.0f);
    seconds(0.9f);
    EXPECT_FLOAT_EQ(text->alpha, 1.0f) << "held for the duration";
    // That makes 1.4 s in all: a hold of 1 s and a fade that is over within the remaining 0.4 s.
    seconds(0.5f);
    EXPECT_FLOAT_EQ(text->alpha, 0.0f);

    controls->showScannerText("allied", 0.0f);  // at least 0.1 s
    // A duration of 0 is raised to the minimum, so the text is still fully visible after 0.05 s
    // and gone by 0.55 s.
    seconds(0.05f);
    EXPECT_FLOAT_EQ(text->alpha, 1.0f);
    seconds(0.5f);
    EXPECT_FLOAT_EQ(text->alpha, 0.0f);
}

TEST_F(HudMessagesTest, CountersShowTheLocalAmountsAndCostLabelsTheSelectedObjectsPrice)
{
    build();
    ASSERT_NE(controls->goldCounter, nullptr);
    BuildableObject wall(9001);
    wall.cost->set("gold", 50);
    wall.cost->set("minerals", 0);
    controls->selectedObject = &wall;
    // Tool 13 is the one under which the selected object's price is shown.
    gameState.hudTool = 13;
    setCurrencyAmount("gold", 40, CurrencyOwner::kCurrentWallet);
    setCurrencyAmount("minerals", 7, CurrencyOwner::kCurrentWallet);

    controls->updateCostLabels();
    EXPECT_EQ(controls->goldCounter->getText(), "$: 40");
    EXPECT_EQ(controls->mineralsCounter->getText(), "m: 7");
    EXPECT_EQ(controls->goldCost->getText(), "50");
    EXPECT_EQ(controls->mineralsCost->getText(), "") << "a minerals cost of 0 leaves the label empty";
    // 40 gold doesn't cover a price of 50, so the label takes the short colour. The 7 minerals
    // cover a price of 0, and that label has the met colour even while it is empty.
    EXPECT_EQ(controls->goldCost->getColor(), Controls::kCostShortColour);
    EXPECT_EQ(controls->mineralsCost->getColor(), Controls::kCostMetColour);

    // A change of the amounts refreshes the counters and colours by itself.
    addToCurrency("gold", 10, CurrencyOwner::kCurrentWallet);
    EXPECT_EQ(controls->goldCounter->getText(), "$: 50");
    EXPECT_EQ(controls->goldCost->getColor(), Controls::kCostMetColour);

    gameState.hudTool = 14;  // removing shows no price
    controls->updateCostLabels();
    EXPECT_EQ(controls->goldCost->getText(), "");
}

TEST_F(HudMessagesTest, UnderTheCostOverrideCountersReadDashesAndCostLabelsStayEmptyAndGreen)
{
    build();
    BuildableObject turret(9002);
    turret.cost->set("gold", 500);
    turret.cost->set("minerals", 80);
    controls->selectedObject = &turret;
    gameState.hudTool = 13;
    // An arbitrary colour is set first, so that the later check proves the update sets the colour
    // and doesn't just find it unchanged.
    controls->goldCost->setColor(0x123456);
    controls->mineralsCost->setColor(0x123456);

    setCostOverride(true);
    controls->updateCostLabels();
    EXPECT_EQ(controls->goldCounter->getText(), "$: --");
    EXPECT_EQ(controls->mineralsCounter->getText(), "m: --");
    EXPECT_EQ(controls->goldCost->getText(), "");
    EXPECT_EQ(controls->mineralsCost->getText(), "");
    EXPECT_EQ(controls->goldCost->getColor(), Controls::kCostMetColour);
    EXPECT_EQ(controls->mineralsCost->getColor(), Controls::kCostMetColour);

    // Turning the override off brings back real amounts and prices at the next update: with 0
    // minerals against a price of 80 the label is in the short colour again.
    setCostOverride(false);
    controls->updateCostLabels();
    EXPECT_EQ(controls->goldCounter->getText(), "$: 0");
    EXPECT_EQ(controls->goldCost->getText(), "500");
    EXPECT_EQ(controls->mineralsCost->getText(), "80");
    EXPECT_EQ(controls->mineralsCost->getColor(), Controls::kCostShortColour);
}

TEST_F(HudMessagesTest, ALevelUpIsAnnouncedByTheTopLayerInAMultiplayerGame)
{
    build();
    PlayerRecord a{};
    PlayerRecord b{};
    b.playerNumber = 1;
    // Two records in the list are what makes the game count as multiplayer; the ASSERT below
    // checks this before the message is tested.
    playersList.push_back(a);
    playersList.push_back(b);
    ASSERT_TRUE(isMultiplayerGame());
    controls->showLevelUp(7);
    ASSERT_EQ(topTexts(), std::vector<std::string>{"Your character gained a level and is now level 7!"});
    EXPECT_FLOAT_EQ(top->shown[0].second, 2.0f);
}

TEST_F(HudMessagesTest, AMarkerIsPlacedFadedByDistanceReusedAndRemovedWhenNoneIsPlaced)
{
    build();
    Camera* camera = useCamera();

    // The camera looks down -z, so a positive z lies behind it. A point that isn't on the view
    // gives null and uses up no marker from the pool.
    EXPECT_EQ(controls->addScreenMarker(0xFFFFFF, true, 0.0f, 0.0f, 200.0f, 0.0f), nullptr) << "behind the camera";
    EXPECT_EQ(controls->addScreenMarker(0xFFFFFF, true, 300.0f, 0.0f, -100.0f, 0.0f), nullptr) << "far off the view";
    EXPECT_TRUE(controls->screenMarkers.empty());

    Particle* marker = controls->addScreenMarker(0x336699, true, 0.0f, 0.0f, -100.0f, 400.0f);
    ASSERT_NE(marker, nullptr);
    // The marker's place is the camera's own projection of the point, in screen units.
    const Vec2 s = camera->worldToScreen(0.0f, 0.0f, -100.0f);
    EXPECT_FLOAT_EQ(marker->x, s.x);
    EXPECT_FLOAT_EQ(marker->y, s.y);
    EXPECT_FLOAT_EQ(marker->width, 25.0f);
    EXPECT_FLOAT_EQ(marker->height, 25.0f);
    EXPECT_EQ(marker->frame, 5);
    EXPECT_EQ(marker->red, 0x33);
    EXPECT_EQ(marker->green, 0x66);
    EXPECT_EQ(marker->blue, 0x99);
    // At a distance of 100 out of 400 the scale is 0.75, and the marker is still fully opaque.
    EXPECT_NEAR(marker->scaleX, 0.75f, 1e-5f);
    EXPECT_NEAR(marker->alpha, 1.0f, 1e-5f);
    EXPECT_EQ(controls->screenMarkersUsed, 1);

    // The next frame reuses the pool's marker.
    controls->endScreenMarkerFrame();
    // Ending a frame sets the used count back to 0 but keeps the markers, so the next one placed
    // takes the first again.
    EXPECT_EQ(controls->screenMarkersUsed, 0);
    Particle* again = controls->addScreenMarker(0xFFFFFF, false, 0.0f, 0.0f, -400.0f, 400.0f);
    EXPECT_EQ(again, marker);
    EXPECT_NEAR(again->scaleX, 0.3f, 1e-5f) << "at the maximum distance";
    EXPECT_NEAR(again->alpha, 0.0f, 1e-5f);
    Particle* beyond = controls->addScreenMarker(0xFFFFFF, false, 0.0f, 0.0f, -500.0f, 400.0f);
    ASSERT_NE(beyond, nullptr);
    // Past the maximum distance the alpha drops below 0 and isn't clamped, yet a marker is still
    // returned. Code that reads the alpha has to expect negative values.
    EXPECT_LT(beyond->alpha, 0.0f);
    EXPECT_EQ(controls->screenMarkers.size(), 2u);

    // A pass that marks nobody hides the rest of the pool.
    controls->endScreenMarkerFrame();
    // With nobody to mark, the pass returns null and empties the pool itself. Markers it lets go
    // are flagged dead and made transparent, so they vanish although others still hold pointers to
    // them.
    EXPECT_EQ(controls->updateScreenMarkers(-1, 0, false, false, false, 0.0f, 1000.0f), nullptr);
    EXPECT_TRUE(controls->screenMarkers.empty());
    EXPECT_EQ(marker->dead, 1);
    EXPECT_FLOAT_EQ(beyond->alpha, 0.0f);

    // A frame with no marker placed empties the pool.
    Particle* last = controls->addScreenMarker(0xFFFFFF, false, 0.0f, 0.0f, -100.0f, 0.0f);
    ASSERT_NE(last, nullptr);
    EXPECT_FLOAT_EQ(last->alpha, 1.0f);
    // The first call ends a frame in which a marker was placed, so the pool keeps it. The second
    // ends a frame without one, and that empties the pool.
    controls->endScreenMarkerFrame();
    EXPECT_EQ(controls->screenMarkers.size(), 1u);
    controls->endScreenMarkerFrame();
    EXPECT_TRUE(controls->screenMarkers.empty());
    EXPECT_EQ(last->dead, 1);
}

TEST_F(HudMessagesTest, PausingTheGameFreezesTheOverlayEffectsUntilItResumes)
{
    build();
    ASSERT_NE(controls->screenEffects, nullptr);
    // The HUD follows the game's pause through events, so the effects' flag changes within the
    // dispatch itself.
    gameDispatcher.dispatchEvent(GameEventPaused);
    EXPECT_TRUE(controls->screenEffects->paused);
    gameDispatcher.dispatchEvent(GameEventResumed);
    EXPECT_FALSE(controls->screenEffects->paused);
}

TEST_F(HudMessagesTest, AGoneHudNoLongerListensToTheGameOrTheCurrencies)
{
    build();
    // The events below would call into a deleted object if the destructor left a listener
    // registered. The setup is otherwise one that gives a warning, so an empty list means nobody
    // was listening.
    delete controls;
    controls = nullptr;
    enemyFrom({1}, false);
    gameDispatcher.dispatchEvent(GameEventLevelChanged);
    addToCurrency("gold", 5, CurrencyOwner::kCurrentWallet);
    EXPECT_TRUE(top->shown.empty());
}

TEST_F(HudMessagesTest, InSinglePlayTheLevelUpWindowOpensAndWithoutItTheNoticeStillReachesTheTopLayer)
{
    build();
    ASSERT_FALSE(isMultiplayerGame());
    Window* levelUp = controls->levelUpWindow;
    ASSERT_NE(levelUp, nullptr);
    controls->showLevelUp(3);
    EXPECT_TRUE(levelUp->isOpen());
    // The window replaces the notice: a player never gets both for one level.
    EXPECT_TRUE(topTexts().empty());

    // The pointer is taken away to force the fallback, and put back at the end so that the HUD is
    // torn down as it was built.
    controls->levelUpWindow = nullptr;
    controls->showLevelUp(3);
    EXPECT_EQ(topTexts(), std::vector<std::string>{"Your character gained a level and is now level 3!"});
    controls->levelUpWindow = levelUp;
}

// Counts the currency module's change notices.
struct NoticeCounter : Object {
    void onChanged(Event*) { ++count; }
    int count = 0;
};

TEST_F(HudMessagesTest, AnAmountChangeTellsTheCurrencyListenersOnceAndAFailedPaymentNotAtAll)
{
    NoticeCounter counter;
    // The same wrapper is used to add and to remove the listener, so the removal finds its match.
    const FunctorWrapper listener(&counter, &NoticeCounter::onChanged);
    addCurrencyListener(kCurrencyAmountsChanged, listener);
    setCurrencyAmount("gold", 100, CurrencyOwner::kCurrentWallet);
    EXPECT_EQ(counter.count, 1);
    GameCurrencyAmount price;
    price.set("gold", 30);
    price.set("minerals", 0);
    // The price has two currencies, but the payment is announced once as a whole. It leaves 100 -
    // 30 = 70 gold.
    EXPECT_TRUE(payAmount(price, CurrencyOwner::kCurrentWallet));
    EXPECT_EQ(counter.count, 2) << "one notice for the whole payment";
    price.set("gold", 500);
    // 500 is more than the 70 left, so the payment is refused as a whole: no gold is taken and no
    // notice goes out.
    EXPECT_FALSE(payAmount(price, CurrencyOwner::kCurrentWallet));
    EXPECT_EQ(getCurrencyAmount("gold", CurrencyOwner::kCurrentWallet), 70);
    EXPECT_EQ(counter.count, 2) << "nothing changed";
    // The counter lives on this test's stack, so it has to be removed before the test ends.
    removeCurrencyListener(kCurrencyAmountsChanged, listener);
    addToCurrency("gold", 1, CurrencyOwner::kCurrentWallet);
    EXPECT_EQ(counter.count, 2) << "removed listeners hear nothing";
}

} // namespace

namespace {

TEST_F(HudMessagesTest, ASurvivalLevelAfterTheFirstShowsItsSummaryAndWarnsOnceItCloses)
{
    build();
    ASSERT_NE(controls->gameOverWindow, nullptr);
    EXPECT_EQ(controls->gameOverWindow->getClassName(), "GameOverWindow");
    ASSERT_NE(controls->levelCompleteWindow, nullptr);
    enemyFrom({1}, false);
    // Set before the event, as the HUD reads the level when it hears of the change. The summary
    // names the level just finished, 2 - 1 = 1.
    currentLevel = 2;
    gameDispatcher.dispatchEvent(GameEventLevelChanged);
    // The cast is unchecked and relies on the HUD having built this type; the ASSERT above has
    // ruled out null.
    auto* summary = static_cast<LevelCompleteWindow*>(controls->levelCompleteWindow);
    EXPECT_TRUE(summary->isOpen());
    EXPECT_EQ(summary->getTitleField()->getText(), "Level 1 Complete!");
    EXPECT_TRUE(top->shown.empty()) << "the warning waits for the summary";
    // Closing the summary is what releases the warning. No time passes before the next check, so
    // the warning is sent within this call.
    summary->hide(false);
    ASSERT_EQ(top->shown.size(), 1u);
    EXPECT_EQ(top->shown[0].first, "Enemy units have been spotted approaching from the north!");
}

}  // namespace
