/*
 * Brings the application to a chosen screen, builds options windows there and checks their rows,
 * their slider limits and what closing them writes. The fixture installs a fake data store and
 * fixed device settings, and the tests advance time by hand between showing and hiding a window.
 * An OptionsWindow takes its rows from the state at construction, so the pending screen, the
 * keyboard flag and the device class must be set before it is created. Changes made in its list
 * are then followed through hide to the save count, the unsaved-changes event and, in one test, a
 * data file on disk.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/Application.h"
#include "game/app/GameInputActions.h"
#include "game/app/GameOptionsScreen.h"
#include "game/app/MainMenu.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/GameOptionsList.h"
#include "game/windows/GameOptionsWindow.h"
#include "game/windows/OptionsListKD.h"
#include "game/windows/OptionsWindow.h"
#include "tests/game/app/ApplicationTestSupport.h"
#include "tests/velmar/io/DataStoreTestSupport.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Slider.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/ToggleButton.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/Files.h"
#include "velmar/io/IOSPluginDataManager.h"
#include "velmar/profile/InputActions.h"
#include "velmar/services/Device.h"

namespace {

// Counts the unsaved-changes events every window dispatches.
struct UnsavedCounter : Object {
    // Counts since construction, so a test compares it with a total: still 1 after a second close
    // means that close dispatched nothing.
    int count = 0;
    void on(Event* = nullptr) { ++count; }
};

class OptionsWindowTest : public ApplicationTest {
protected:
    void SetUp() override
    {
        // Both are globals that outlive the test, so the old values are kept for TearDown. A
        // present keyboard and class 0 are the baseline; a test that needs other values sets them
        // before it builds its window.
        savedKeyboard = keyboardAvailable;
        savedClass = deviceClass;
        keyboardAvailable = true;
        deviceClass = 0;
        resetDataStore();
        io = new FakeDataIO(dataLog);
        setDataManagerIO(io);
    }
    void TearDown() override
    {
        // Windows leave their layers before the base fixture is torn down. One whose layer is
        // already null has nothing to be removed from and is skipped.
        for (Window* window : windows)
            if (window->layer)
                window->layer->removeAndReleaseWindow(window);
        windows.clear();
        ApplicationTest::TearDown();
        keyboardAvailable = savedKeyboard;
        deviceClass = savedClass;
        // The action registry, the current player and the data entries are process-wide as well.
        // Left filled, they would carry a remapped key or a toggled option into the next test.
        inputActions().clear();
        inputActionNames().clear();
        resetCurrentPlayer();
        resetDataStore();
        // One test points this at its temporary folder. The old path was captured when the fixture
        // was constructed, before that test's body could change it.
        documentsDirectory = previousDocuments;
    }

    // The application part-way into the main menu: what the menu builds then.
    void enteringMenu()
    {
        // Goes to the menu, on to the options screen, and then asks for the menu again without
        // calling reach. The change is therefore still pending: getNextScreen already names the
        // main menu, which is the moment a menu builds its windows.
        atMenu();
        ASSERT_TRUE(application->setState(ScreenOptions));
        ASSERT_TRUE(reach(ScreenOptions));
        ASSERT_TRUE(application->setState(ScreenMainMenu));
        ASSERT_EQ(application->getNextScreen(), ScreenMainMenu);
    }
    void atMenu()
    {
        create();
        ASSERT_TRUE(reach(ScreenMainMenu));
    }

    // Adds the window to the top layer and notes it for TearDown, so a test must not remove and
    // release it by itself. Returning the same pointer lets the call wrap a new expression.
    template <typename W>
    W* keep(W* window)
    {
        topLayer->addWindow(window);
        windows.push_back(window);
        return window;
    }

    // Headers as "# title", then each row's label, top to bottom.
    static std::vector<std::string> rows(GameOptionsList* list)
    {
        std::vector<std::string> out;
        for (DisplayObject* item : list->getItems())
            for (int32_t i = 0; i < item->getNumChildren(); ++i) {
                auto* text = dynamic_cast<TextField*>(item->getChildAt(i));
                if (!text)
                    continue;
                // Text fields are told apart by their name, and those with another name are left
                // out. Renaming the fields in a list row would therefore make these lists come
                // back empty rather than fail to compile.
                if (text->name == "header")
                    out.push_back("# " + text->getText());
                else if (text->name == "label")
                    out.push_back(text->getText());
            }
        return out;
    }

    // Runs 0.7 s after show and 0.3 s after hide, so that opening and closing can play out before
    // the caller checks the result.
    void openAndClose(Window* window)
    {
        window->show(false, -1);
        runSeconds(0.7f);
        window->hide(false);
        runSeconds(0.3f);
    }

    FakeDataLog dataLog;
    FakeDataIO* io = nullptr;
    TemporaryDirectory folder;
    const std::string previousDocuments = documentsDirectory;
    std::vector<Window*> windows;
    bool savedKeyboard = false;
    int32_t savedClass = 0;
};

TEST_F(OptionsWindowTest, TheMenusWindowHasItsSectionsAndTheGamesOnlyControls)
{
    enteringMenu();
    OptionsWindow* menu = keep(new OptionsWindow(false));
    // The order matters as well as the content, since whole vectors are compared. "Graphics",
    // "Sound" and "Cloud" occur more than once; the "# " prefix separates a header from a row of
    // the same name.
    EXPECT_EQ(rows(menu->list), (std::vector<std::string>{"# Controls", "Key Mappings", "Move Stick",
                                                          "Look Sensitivity", "Shoot Sensitivity", "Inverse X",
                                                          "Inverse Y", "# Graphics", "Graphics", "# Sound", "Sound",
                                                          "Music", "iPod", "# Data", "Cloud", "Cloud"}));
    EXPECT_FLOAT_EQ(menu->list->sliders.at("Look Sensitivity")->getMax(), 2.0f);
    EXPECT_FLOAT_EQ(menu->list->sliders.at("Look Sensitivity")->getMin(), 0.2f);
    EXPECT_FLOAT_EQ(menu->list->sliders.at("Shoot Sensitivity")->getMin(), 0.1f);
    EXPECT_TRUE(menu->list->sectionNames.empty()) << "the restyled headers make no tabs";
    // The label "Cloud" stands twice in the list above, so the labels cannot tell the two
    // directions apart; these pointers check for each row by itself.
    EXPECT_NE(menu->list->uploadRow, nullptr);
    EXPECT_NE(menu->list->downloadRow, nullptr);

    // The change left pending by enteringMenu has to finish before a game can be started from the
    // menu.
    ASSERT_TRUE(reach(ScreenMainMenu));
    startNewGame(GameModeSurvival);
    ASSERT_TRUE(application->setState(ScreenGame));
    // Again the change is only pending. The window built now follows the coming game screen: no
    // graphics, sound or data sections, and no "Move Stick" row.
    ASSERT_EQ(application->getNextScreen(), ScreenGame);
    OptionsWindow* game = keep(new OptionsWindow(false));
    EXPECT_EQ(rows(game->list), (std::vector<std::string>{"# Controls", "Key Mappings", "Look Sensitivity",
                                                          "Shoot Sensitivity", "Inverse X", "Inverse Y"}));
    // The same slider has other limits in a game: 0.1 to 1.0 here, against 0.2 to 2.0 in the
    // menu's window.
    EXPECT_FLOAT_EQ(game->list->sliders.at("Look Sensitivity")->getMin(), 0.1f);
    EXPECT_FLOAT_EQ(game->list->sliders.at("Look Sensitivity")->getMax(), 1.0f);
    EXPECT_FLOAT_EQ(game->list->sliders.at("Shoot Sensitivity")->getMax(), 1.0f);
}

TEST_F(OptionsWindowTest, TheMenusOptionsButtonOpensItsMenuWindow)
{
    atMenu();
    ASSERT_NE(currentMainMenu, nullptr);
    // The menu already holds this window before anything opens it. It was not passed to keep, so
    // the test closes it but leaves its removal to others.
    auto* window = dynamic_cast<OptionsWindow*>(currentMainMenu->optionsWindow);
    ASSERT_NE(window, nullptr);
    const std::vector<std::string> shown = rows(window->list);
    // "# Data" is missing from the in-game form of the list, so finding it shows that the window
    // was built with the menu as the coming screen.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "# Data"), shown.end()) << "built while the menu was";
    currentMainMenu->openOptionsWindow();
    runSeconds(0.7f);
    EXPECT_TRUE(window->isOpen());
    window->hide(false);
    runSeconds(0.3f);
}

TEST_F(OptionsWindowTest, RowsFollowTheKeyboardAndTheDeviceClass)
{
    enteringMenu();
    // Both values are set after the menu is on its way but before the constructor runs, because
    // the rows are chosen there.
    keyboardAvailable = false;
    deviceClass = 2;
    OptionsWindow* window = keep(new OptionsWindow(false));
    const std::vector<std::string> shown = rows(window->list);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Key Mappings"), 0);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Move Stick"), 0);
    // Index 0 is the "# Controls" header. With both key rows gone, the first sensitivity slider
    // moves up to index 1.
    EXPECT_EQ(shown[1], "Look Sensitivity");
}

TEST_F(OptionsWindowTest, TheKeyMappingsVariantListsEveryRegisteredAction)
{
    atMenu();
    OptionsWindow* window = keep(new OptionsWindow(true));
    // The expected rows are the registry's own names in registration order, so a newly registered
    // action needs no change here.
    std::vector<std::string> expected = inputActionNames();
    EXPECT_EQ(rows(window->list), expected);
    // Two empty lists would also compare equal above; the minimum size rules that out and makes
    // front() valid.
    ASSERT_GE(expected.size(), 12u);
    EXPECT_EQ(expected.front(), "Move");
    EXPECT_EQ(window->list->inputMappingButtons.at("Pause")->getLabel(), "ESC");
}

TEST_F(OptionsWindowTest, ClosingSavesOnceAppliesGraphicsOnceAndNothingAfterAReset)
{
    atMenu();
    UnsavedCounter unsaved;
    // The listener points at a local object, so it has to be removed again before the test ends.
    // The removal passes an equal wrapper around the same object and method.
    Window::classDispatcher.addEventListener(95823, FunctorWrapper(&unsaved, &UnsavedCounter::on));
    OptionsWindow* window = keep(new OptionsWindow(false));
    window->show(false, -1);
    runSeconds(0.7f);
    // Taken after opening, so that saves made while starting up or showing the window do not count
    // towards the close.
    const int32_t saves = getPlayerSaveCount();
    window->list->toggleButtons.at("Inverse Y")->toggle();
    // Set by hand, in place of changing a graphics row. The toggle above supplies the unsaved
    // change, so one close has both a save and a graphics change to deal with.
    window->list->graphicsOptionsChanged = true;
    window->hide(false);
    runSeconds(0.3f);
    EXPECT_EQ(getPlayerSaveCount(), saves + 1);
    EXPECT_EQ(unsaved.count, 1);
    EXPECT_FALSE(window->list->graphicsOptionsChanged) << "applied once and cleared";
    EXPECT_FALSE(window->list->hasUnsavedChanges());
    // Nothing was changed this time, so the close must leave the save count where it was.
    openAndClose(window);
    EXPECT_EQ(getPlayerSaveCount(), saves + 1);

    window->show(false, -1);
    runSeconds(0.7f);
    // Both flags are set together: there is a change to save, but the reset outranks it. Saving
    // here would write the old profile back over the data that was just reset, so neither the save
    // count nor the event count may move.
    window->list->changed = true;
    window->list->dataWasReset = true;
    window->hide(false);
    runSeconds(0.3f);
    EXPECT_EQ(getPlayerSaveCount(), saves + 1);
    EXPECT_EQ(unsaved.count, 1);
    Window::classDispatcher.removeEventListener(95823, FunctorWrapper(&unsaved, &UnsavedCounter::on));
}

TEST_F(OptionsWindowTest, AnOptionAndARemapChangedInTheWindowHoldAfterTheProfileIsReadFromDiskAgain)
{
    // The device's own data file, in a folder of the test.
    documentsDirectory = folder.path;
    // Replaces the fake store from SetUp before the application starts, so that loading and saving
    // both go through the real file.
    setDataManagerIO(new IOSPluginDataManager());
    atMenu();
    currentPlayerProfile().screenRotationSpeed = 3.5f;  // beyond the slider: kept, not clamped
    OptionsWindow* window = keep(new OptionsWindow(false));
    window->show(false, -1);
    runSeconds(0.7f);
    window->list->toggleButtons.at("Inverse Y")->toggle();
    // 'G' - 'A' is 6, so the action moves to the key six places after kKeyA. The binding is
    // changed directly, without the key mapping window, and must still be saved by the close.
    getInputAction("Reload").key = kKeyA + ('G' - 'A');
    window->hide(false);
    runSeconds(0.3f);
    ASSERT_TRUE(fileExistsAtPath(documentsDirectory + kDataFileName)) << "the close wrote the data file";

    // A new run: the entries and the bindings go, the file is read again.
    dispatchGlobalEvent(2);
    // Everything held in memory is emptied, so whatever is found after the reload can only have
    // come from the file.
    dataEntries.clear();
    inputActions().clear();
    inputActionNames().clear();
    resetCurrentPlayer();
    resetGameInputActions();
    // Shows that the profile is back at its default before the file is read. Without this check, a
    // value left in memory would let the later EXPECT_TRUE pass.
    EXPECT_FALSE(currentPlayerProfile().inverseY);
    dispatchGlobalEvent(1);
    selectPlayer("player");
    EXPECT_TRUE(currentPlayerProfile().inverseY);
    // The window was open on a value above its slider's maximum and saved while it was so. Getting
    // 3.5 back shows that neither the slider nor the save cut it down.
    EXPECT_FLOAT_EQ(currentPlayerProfile().screenRotationSpeed, 3.5f);
    EXPECT_EQ(getInputAction("Reload").key, kKeyA + ('G' - 'A'));
}

TEST_F(OptionsWindowTest, TheGenericWindowShowsOneSectionPerTab)
{
    atMenu();
    GameOptionsWindow* window = keep(new GameOptionsWindow());
    window->show(false, -1);
    runSeconds(0.7f);
    ASSERT_NE(window->list, nullptr);
    ASSERT_GE(window->tabGroup.getButtons().size(), 2u);
    EXPECT_EQ(window->tabGroup.getSelectedName(), "App");
    EXPECT_NE(window->list->toggleButtons.count("Sound"), 0u);
    // The help row belongs to the "Other" tab. It is null here and set after the switch, which
    // shows that the list holds the rows of the selected section and not those of all tabs.
    EXPECT_EQ(window->list->helpRow, nullptr);
    window->tabGroup.selectByName("Other", true);
    EXPECT_EQ(window->tabGroup.getSelectedName(), "Other");
    EXPECT_NE(window->list->helpRow, nullptr);
    runSeconds(0.4f);
    // After a switch the new section must start at its top; the 0.4 s let any scrolling settle
    // first.
    EXPECT_FLOAT_EQ(window->list->getScrollY(), 0.0f);
    window->hide(false);
    runSeconds(0.3f);
}

TEST_F(OptionsWindowTest, TheOptionsScreensRedSquareReturnsToTheMenu)
{
    atMenu();
    ASSERT_TRUE(application->setState(ScreenOptions));
    ASSERT_TRUE(reach(ScreenOptions));
    // layer2D is the layer of the current screen, so the cast also checks that the options screen
    // is the one showing.
    auto* screen = dynamic_cast<GameOptionsScreen*>(layer2D);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->list, nullptr);
    // Here the headers do make sections, unlike in the menu's own window, where sectionNames stays
    // empty.
    EXPECT_FALSE(screen->list->sectionNames.empty());
    ASSERT_NE(screen->contentButton, nullptr);
    // The click event is sent straight to the button, so the test does not depend on where the
    // button is drawn.
    screen->contentButton->dispatchEvent(kButtonClick);
    EXPECT_TRUE(reach(ScreenMainMenu));
}

}  // namespace
