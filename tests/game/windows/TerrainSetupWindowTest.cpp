/*
 * Checks the window that picks a terrain type for a new world and the window that announces a new
 * character level. Both are placed on a test screen and driven through their own controls, after
 * which the tests read their texts, positions and the global game state they change. Currencies,
 * and for the level window the catalogue of buildable objects, are registered before the windows
 * are made. These and the clock are shared globals, so the tests set the values they depend on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "velmar/profile/Currencies.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/CharacterLevelUpWindow.h"
#include "game/windows/TerrainSetupWindow.h"
#include "game/world/GameSession.h"
#include "tests/game/windows/UiFramesSupport.h"
#include "tests/game/world/GameSessionTestFixture.h"
#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/TextField.h"

namespace {

class SetupWindowsTest : public GameSessionTest {
protected:
    // The currencies are registered before the window is built. The screen takes the window
    // through addWindow(), so TearDown() deletes the screen alone.
    void SetUp() override
    {
        GameSessionTest::SetUp();
        registerUiFrames();
        setFrameRate(60);
        screen = new Layer2D();
        registerCurrency("rare_green", "Rare Green Minerals", "", "icon_rare_green", 0, -1);
        registerCurrency("rare_blue", "Rare Blue Minerals", "", "icon_rare_blue", 0, -1);
        window = new TerrainSetupWindow();
        screen->addWindow(window);
    }
    void TearDown() override
    {
        // The screen goes first, then what it released is flushed, then animations stop and one
        // frame runs on the emptied scene. The static dispatcher is cleared last, before the base
        // fixture goes, so no listener reaches the next test.
        delete screen;
        flushReleasedObjects();
        stopAllAnimations();
        stepUpdateFrames(1);
        Window::classDispatcher.removeAllEventListeners();
        GameSessionTest::TearDown();
    }
    void select(int32_t type) { window->getLocations().selectByValue(type, true); }
    void openWindow() { screen->openWindow(window, -1, false); }

    // A member, so it exists before SetUp() runs and outlasts TearDown(), and covers the whole
    // life of the windows.
    FakeGraphics fake;
    Layer2D* screen = nullptr;
    TerrainSetupWindow* window = nullptr;
};

// The rows are not in order of their values, so a row must be read by its value and not by its
// index: row 1 is type 9 and row 5 is type 0.
TEST_F(SetupWindowsTest, TheLocationsListRandomThenTheFourLateTypesThenTheFirstSix)
{
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {-1, "Random"},       {9, "Ocean"},      {8, "Frozen Tundra"},   {7, "Swamp"},
        {6, "Flat Plains"},   {0, "Green Hills"}, {1, "Jungle"},         {2, "Snowy Hills"},
        {3, "Rocky Mountains"}, {4, "Tropical Islands"}, {5, "Tidal Cliffs"},
    };
    List* list = window->getList();
    ASSERT_EQ(list->getItemCount(), static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].second);
        auto* row = dynamic_cast<LabelToggle*>(list->getItem(static_cast<int32_t>(i)));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->value, expected[i].first);
        EXPECT_EQ(row->getSelectedLabel(), expected[i].second);
    }
    // The random row is the group's first member and starts selected.
    EXPECT_EQ(window->getLocations().getButton(0)->value, -1);
    EXPECT_EQ(window->getSelectedType(), -1);
    EXPECT_EQ(window->modalType, 5503);
    EXPECT_EQ(window->width, 384.0f);
    EXPECT_EQ(window->height, 256.0f);
}

// The resource line drops the word "Minerals" from the currency's name and keeps the space before
// it, hence "Rare Green " with a trailing blank. Random has no mineral to name, so it shows
// question marks, no icon and an invisible marker.
TEST_F(SetupWindowsTest, ASelectedLocationShowsItsNameMineralAndMarker)
{
    struct Case {
        int32_t type;
        const char* name;
        const char* resource;
        bool icon;
        float markerAlpha;
    };
    const Case cases[] = {
        {0, "Green Hills", "Resource type:\n     Rare Green ", true, 0.6f},
        {9, "Ocean", "Resource type:\n     Rare Blue ", true, 0.6f},
        {3, "Rocky Mountains", "Resource type:\n     rare_white", true, 0.6f},
        {-1, "Random Location", "Resource type:\n???", false, 0.0f},
    };
    Sprite* map = window->getMap();
    // With a scale of zero the marker would sit on the map's origin for any offset, and the
    // position checks below would prove nothing.
    ASSERT_GT(map->scaleX, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.type);
        EXPECT_EQ(window->getNameText()->getText(), c.name);
        EXPECT_EQ(window->getResourceText()->getText(), c.resource);
        EXPECT_EQ(window->getResourceIcon() != nullptr, c.icon);
        EXPECT_FLOAT_EQ(window->getMarker()->alpha, c.markerAlpha);
    }
    // A mineral that is not registered shows no name and no icon.
    clearCurrencies();
    select(2);
    EXPECT_EQ(window->getResourceText()->getText(), "Resource type:\n???");
    EXPECT_EQ(window->getResourceIcon(), nullptr);
    EXPECT_FLOAT_EQ(window->getMarker()->alpha, 0.6f);
    // The marker sits at the table's offset, scaled with the map.
    select(6);
    EXPECT_FLOAT_EQ(window->getMarker()->x, map->x + 227.0f * map->scaleX);
    EXPECT_FLOAT_EQ(window->getMarker()->y, map->y + 148.0f * map->scaleY);
    select(5);
    EXPECT_FLOAT_EQ(window->getMarker()->x, map->x + 72.0f * map->scaleX);
    EXPECT_FLOAT_EQ(window->getMarker()->y, map->y + 204.0f * map->scaleY);
}

// The save id and the pending map fields are filled first, so that finding them empty proves the
// choice cleared them. The starting type 2 differs from both 7 and -1, so a choice that was not
// stored would show.
TEST_F(SetupWindowsTest, ChoosingStoresTheTypeForANewGeneratedWorld)
{
    for (int32_t type : {7, -1}) {
        SCOPED_TRACE(type);
        currentSaveId = "save3";
        pendingMapKey = "key";
        pendingMapName = "Fort";
        pendingMapImage = "http://127.0.0.1/x.png";
        gameState.chosenTerrainType = 2;
        openWindow();
        select(type);
        window->getChooseButton()->dispatchEvent(kButtonClick);
        // Lets the window finish closing, so that the second pass can open it again.
        stepUpdateFrames(60);
        EXPECT_EQ(gameState.chosenTerrainType, type);
        EXPECT_TRUE(currentSaveId.empty());
        EXPECT_TRUE(pendingMapKey.empty());
        EXPECT_TRUE(pendingMapName.empty());
        EXPECT_TRUE(pendingMapImage.empty());
        EXPECT_FALSE(window->isOpen());
    }
    // The selection survives closing.
    EXPECT_EQ(window->getSelectedType(), -1);
}

// Flips follow game time and not the number of calls: 12 frames at 60 a second last 0.2 seconds,
// or 6 thirtieths, and give 6 flips, while at 30 a second they last 0.4 seconds and give 12. The
// clock is moved by hand and blinkMarker() called directly.
TEST_F(SetupWindowsTest, TheMarkerFlickersOnEachThirtiethOfASecondWhileOpen)
{
    struct Case {
        int32_t fps;
        int flipsIn12Frames;
    };
    for (const Case c : {Case{60, 6}, Case{30, 12}}) {
        SCOPED_TRACE(c.fps);
        setFrameRate(c.fps);
        Sprite* marker = window->getMarker();
        gameTime = 0.0f;
        int flips = 0;
        int32_t shown = marker->getVisibleCount();
        // Closed: no flicker.
        for (int i = 0; i < 4; ++i) {
            gameTime += 1.0f / static_cast<float>(c.fps);
            window->blinkMarker();
        }
        EXPECT_EQ(marker->getVisibleCount(), shown);
        openWindow();
        gameTime = 0.0f;
        for (int i = 0; i < 12; ++i) {
            gameTime += 1.0f / static_cast<float>(c.fps);
            window->blinkMarker();
            // A flip is a change from the frame before, so shown is updated after the comparison
            // on all passes.
            if (marker->getVisibleCount() != shown)
                ++flips;
            shown = marker->getVisibleCount();
        }
        EXPECT_EQ(flips, c.flipsIn12Frames);
        screen->closeWindow(window, false);
        // Puts the marker back to visible, so that the next frame rate starts from a known state.
        marker->setVisible(1);
    }
}

class LevelUpWindowTest : public SetupWindowsTest {
protected:
    // The currencies come first, then the templates, then the objects made from them, and last the
    // window that will list those objects.
    void SetUp() override
    {
        SetupWindowsTest::SetUp();
        for (const char* name : {"gold", "wood", "minerals"})
            registerCurrency(name, name, "", "", 0, 100000);
        rebuildBuildableObjectTemplates();
        createBuildableObjects(0);
        levelUp = new CharacterLevelUpWindow();
        screen->addWindow(levelUp);
    }
    // The base teardown deletes the screen with its windows before the catalogue entries are
    // destroyed. The second flush is for what that destruction releases.
    void TearDown() override
    {
        SetupWindowsTest::TearDown();
        BuildableObjectCatalogue::get().destroyAll();
        flushReleasedObjects();
    }
    CharacterLevelUpWindow* levelUp = nullptr;
};

// An empty list of names selects the plain sentence, so a level that unlocks nothing never ends in
// an empty list.
TEST_F(LevelUpWindowTest, TheMessageListsWhatTheNewLevelUnlocks)
{
    EXPECT_EQ(CharacterLevelUpWindow::levelUpMessage(4, ""),
              "Your character has gained a level and is now level 4!");
    EXPECT_EQ(CharacterLevelUpWindow::levelUpMessage(3, "Stone Wall, Cannon"),
              "Your character is now level 3 and is experienced enough to use:\n\nStone Wall, Cannon");

    // Two entries of the local catalogue need level 37: listed in id order
    // without a trailing comma.
    const auto& table = BuildableObjectCatalogue::get().getLocalTable();
    std::vector<BuildableObject*> entries;
    // The table may have empty slots, so entries holds the filled ones in table order, and at
    // least three are needed for the indexes used below.
    for (BuildableObject* entry : table)
        if (entry)
            entries.push_back(entry);
    ASSERT_GE(entries.size(), 3u);
    // Clearing the real requirements first leaves just the levels set here. Entry 2 is set before
    // entry 0, yet entry 0 is listed first, so the order comes from the table; entry 1 at level 38
    // shows that the match is exact and not "up to".
    for (BuildableObject* entry : entries)
        entry->requiredCharacterLevel = 0;
    entries[2]->requiredCharacterLevel = 37;
    entries[0]->requiredCharacterLevel = 37;
    entries[1]->requiredCharacterLevel = 38;
    EXPECT_EQ(CharacterLevelUpWindow::namesUnlockedAt(37), entries[0]->name + ", " + entries[2]->name);
    EXPECT_EQ(CharacterLevelUpWindow::namesUnlockedAt(39), "");

    currentPlayerProfile().characterLevel = 37;
    screen->openWindow(levelUp, -1, false);
    EXPECT_EQ(levelUp->getHeader()->getText(), "Level Up!");
    EXPECT_EQ(levelUp->getMessage(), "Your character is now level 37 and is experienced enough to use:\n\n" +
                                         entries[0]->name + ", " + entries[2]->name);
    EXPECT_EQ(levelUp->modalType, 5504);
    screen->closeWindow(levelUp, false);

    // Rebuilt on every opening.
    currentPlayerProfile().characterLevel = 39;
    screen->openWindow(levelUp, -1, false);
    EXPECT_EQ(levelUp->getMessage(), "Your character has gained a level and is now level 39!");
    // The column hangs 20 in from the top-left corner.
    EXPECT_FLOAT_EQ(levelUp->getColumn()->x, 20.0f);
    // The y axis points up, so y plus height is the column's top edge, 20 below the top of the
    // window.
    EXPECT_FLOAT_EQ(levelUp->getColumn()->y + levelUp->getColumn()->height, levelUp->height - 20.0f);
}

} // namespace
