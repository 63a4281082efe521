// The main menu headless: the sub-screen switch and its slides, the BACK
// button, the actions that open the menu's windows, the title and game-mode
// screens' buttons, the background wall and the global pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/app/Application.h"
#include "game/app/LocalMatch.h"
#include "game/app/MainMenu.h"
#include "game/app/MainMenuScreen.h"
#include "game/app/MenuSubLayer.h"
#include "game/app/SelectGameModeScreen.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/TutorialWindowKD.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "tests/game/app/ApplicationTestSupport.h"
#include "tests/game/windows/SilentTopLayer.h"
#include "tests/velmar/engine/ui/UpdateFrames.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/input/TextInput.h"
#include "velmar/engine/ui/ConfirmWindow.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/ListLabelButton.h"
#include "velmar/profile/GamePlayersWindow.h"
#include "velmar/profile/Profile.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/ToggleManager.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/services/INetworking.h"
#include "velmar/services/IStore.h"

namespace {

// What the menu asked the top layer for; questions keep their callbacks.
using MenuTopLayer = KeyedSilentTopLayer<>;

// Stores the pages in call order in one list, so comparing it with a one-element vector proves
// both which page opened and that no other did.
class CountingNetworking : public INetworking {
public:
    void openSocialPage() override { opened.emplace_back("social"); }
    void openSecondSocialPage() override { opened.emplace_back("second social"); }
    void openMakerStorePage() override { opened.emplace_back("maker store"); }
    void openAppStorePage(const std::string& id) override { opened.emplace_back("app store " + id); }
    std::vector<std::string> opened;
};

// Stands in for the rating prompt. The offers field is the answer the menu gets, and the count
// rises whether or not the prompt is offered.
class ReviewStore : public IStore {
public:
    bool requestReview(int32_t) override
    {
        ++reviews;
        return offers;
    }
    bool offers = true;
    int reviews = 0;
};

// Only counts acceptances. Since acceptInvite has no other effect here, a second call shows up as
// a higher count and nothing else changes.
class InviteNetwork : public IGameNetwork {
public:
    void acceptInvite() override { ++accepted; }
    int accepted = 0;
};

// Swaps the process-wide objects the menu reads (screen size, top layer, networking, profile, game
// state) for known ones, and puts them back or resets them afterwards. Each test builds its menu
// itself, after any set-up the menu must see.
class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The helper seconds() counts 60 frames to a second, so the rate has to match or the
        // slides would take a different time than the tests wait.
        setFrameRate(60);
        savedWidth = screenMetrics.screenWidth;
        savedHeight = screenMetrics.screenHeight;
        // Expected values rest on this size: the wall needs ceil(320 / 50) + 2 rows, and the
        // prompts sit at 320 - 38 and 320 - 46.
        screenMetrics.screenWidth = 480.0f;
        screenMetrics.screenHeight = 320.0f;
        previousTop = topLayer;
        topLayer = &top;
        setNetworking(&networking);
        resetCurrentPlayer();
        // The record is global, so a mode chosen by an earlier test would otherwise carry over
        // into this one.
        gameState = GameStateRecord{};
    }
    void TearDown() override
    {
        // The menu goes first, while the top layer and networking it was built with are still
        // installed. Tests that delete it themselves set the pointer to null, which makes this
        // delete harmless.
        delete menu;
        menu = nullptr;
        flushReleasedObjects();
        stopAllAnimations();
        cleanUpAnimations();
        topLayer = previousTop;
        setNetworking(nullptr);
        // Some tests install a store or network that is a local variable. Clearing both globals
        // keeps a later test from reaching an object that has gone.
        setStore(nullptr);
        setGameNetwork(nullptr);
        // Left set, this flag would make the next test's menu accept an invitation nobody sent.
        acceptInvitationPending = false;
        screenMetrics.screenWidth = savedWidth;
        screenMetrics.screenHeight = savedHeight;
        resetCurrentPlayer();
        gameState = GameStateRecord{};
    }
    // Construction and buildContent are two steps, and both are needed before the menu has a
    // sub-screen. The old pointer is overwritten without a delete, so a test that builds twice
    // must delete the first menu itself.
    MainMenu* build(int32_t first = -1)
    {
        menu = new MainMenu(first);
        menu->buildContent();
        return menu;
    }
    // Adding a half rounds to the nearest frame: 0.25 gives 15 frames and 0.1 gives 6. Only the
    // engine's frames are stepped here; the menu's own update() is not called.
    static void seconds(float s) { stepUpdateFrames(static_cast<int>(s * 60.0f + 0.5f)); }
    // Sends the click event straight to the button, so position, visibility and focus play no
    // part. A null button fails the test, but the assertion returns only from this helper and the
    // caller goes on.
    static void tap(DisplayObject* button)
    {
        ASSERT_NE(button, nullptr);
        button->dispatchEvent(kButtonClick);
    }
    // The title's menu button with the label.
    LabelButton* titleButton(const std::string& label) const
    {
        // Yields null while another sub-screen is shown, and also when no button has the label.
        // Passing either result to tap() is reported as a failure instead of crashing.
        auto* screen = dynamic_cast<MainMenuScreen*>(menu->getCurrentSubScreen());
        if (screen == nullptr)
            return nullptr;
        for (DisplayObject* child : screen->getLeftColumn()->getChildList())
            if (auto* button = dynamic_cast<LabelButton*>(child); button != nullptr && button->getLabel() == label)
                return button;
        return nullptr;
    }

    MenuTopLayer top;
    TopLayer* previousTop = nullptr;
    CountingNetworking networking;
    // Owned by the fixture. A test that deletes the menu has to null this pointer, or TearDown
    // would delete it a second time.
    MainMenu* menu = nullptr;
    float savedWidth = 0.0f;
    float savedHeight = 0.0f;
};

TEST_F(MainMenuTest, TheGlobalPointerFollowsTheMenuAndTheFirstSubScreenIsShown)
{
    EXPECT_EQ(currentMainMenu, nullptr);
    build();
    EXPECT_EQ(currentMainMenu, menu);
    EXPECT_EQ(menu->getState(), MainMenu::kTitle) << "a negative first sub-screen opens on the title";
    EXPECT_NE(dynamic_cast<MainMenuScreen*>(menu->getCurrentSubScreen()), nullptr);
    // The global pointer is checked right after the delete, without a flush or a frame, so the
    // destructor itself has to clear it.
    delete menu;
    menu = nullptr;
    EXPECT_EQ(currentMainMenu, nullptr);

    build(MainMenu::kGameMode);
    EXPECT_EQ(menu->getState(), MainMenu::kGameMode);
    EXPECT_NE(dynamic_cast<SelectGameModeScreen*>(menu->getCurrentSubScreen()), nullptr);
    EXPECT_EQ(menu->getPreviousSubScreen(), MainMenu::kGameMode) << "the first id until the first switch";
}

// Each row starts from a new menu on the title, state 0. Refused ids must leave state, previous id
// and screen as they were; accepted ids move the old state into the previous one.
TEST_F(MainMenuTest, ActionsLeaveTheStateAndOtherIdsBecomeIt)
{
    const struct {
        int16_t id;
        bool accepted;
        int16_t state;
        int16_t previous;
        bool hasScreen;
    } cases[] = {
        {0, false, 0, 0, true},    // the same id is refused
        {1, false, 0, 0, true},  {2, false, 0, 0, true},  {3, false, 0, 0, true},
        {4, false, 0, 0, true},  {5, false, 0, 0, true},  {11, false, 0, 0, true},
        {6, true, 6, 0, true},     // the game mode
        {12, true, 12, 0, false},  // no screen of its own: the area stays empty
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id);
        build();
        // Lets the opening finish, so that the count of leaving screens further down concerns only
        // the switch under test.
        seconds(1.0f);
        top.alerts.clear();
        EXPECT_EQ(menu->setState(c.id), c.accepted);
        EXPECT_EQ(menu->getState(), c.state);
        EXPECT_EQ(menu->getPreviousSubScreen(), c.previous);
        EXPECT_EQ(menu->getCurrentSubScreen() != nullptr, c.hasScreen);
        // Id 0 is refused because it is already the state, not because it is an action, so the
        // last action is compared only for ids that isAction() accepts.
        if (MainMenu::isAction(c.id)) {
            EXPECT_EQ(menu->getLastAction(), c.id);
        }
        seconds(1.0f);
        EXPECT_EQ(menu->getLeavingCount(), 0u) << "the leaving screen is released after its slide";
        delete menu;
        menu = nullptr;
        // Releases are deferred, so the queue is emptied here to keep one row's objects from
        // living on into the next.
        flushReleasedObjects();
    }
}

TEST_F(MainMenuTest, ForwardSlidesOutLeftAndBackSlidesOutRight)
{
    build();
    seconds(1.0f);
    MenuSubLayer* title = menu->getCurrentSubScreen();
    // The resting x of a settled screen is the reference for the whole test: arriving screens must
    // end exactly here, and leaving ones must move to one side of it.
    const float titlePlace = title->x;
    EXPECT_EQ(menu->getBackTarget(), -1) << "the title hides BACK";

    ASSERT_TRUE(menu->setState(MainMenu::kGameMode));
    MenuSubLayer* mode = menu->getCurrentSubScreen();
    EXPECT_EQ(menu->getLeavingSubScreen(), title);
    // Read before a frame has run, so this is the starting place of the slide and not a point on
    // its way.
    EXPECT_GT(mode->x, menu->width) << "a forward switch brings the new screen from the right";
    // 15 frames are short of the slide's end, so the title still exists and its x can be read.
    // After the next half second it has been released, and the pointer must not be used again.
    seconds(0.25f);
    EXPECT_LT(title->x, titlePlace);
    seconds(0.5f);
    EXPECT_EQ(menu->getLeavingCount(), 0u);
    EXPECT_FLOAT_EQ(mode->x, titlePlace);
    EXPECT_EQ(menu->getBackTarget(), MainMenu::kTitle) << "the mode screen's BACK leads to the title";

    // BACK (ESC) from the mode screen: it leaves to the right.
    tap(menu->getBackButton());
    EXPECT_EQ(menu->getState(), MainMenu::kTitle);
    EXPECT_EQ(menu->getLeavingSubScreen(), mode);
    // Fetched anew because the first title screen was released after its slide. Going back builds
    // another one.
    MenuSubLayer* titleAgain = menu->getCurrentSubScreen();
    EXPECT_LT(titleAgain->x, 0.0f) << "going back brings the screen from the left";
    // The same timing as before: the mode screen may be read after a quarter of a second, but not
    // once the further half second has passed.
    seconds(0.25f);
    EXPECT_GT(mode->x, titlePlace);
    seconds(0.5f);
    EXPECT_FLOAT_EQ(titleAgain->x, titlePlace);
    EXPECT_EQ(menu->getLeavingCount(), 0u);

    // BACK without a target does nothing.
    tap(menu->getBackButton());
    EXPECT_EQ(menu->getState(), MainMenu::kTitle);
}

// Switches every 6 frames, before the previous slide can end, so that several screens are leaving
// at the same time.
TEST_F(MainMenuTest, QuickSwitchesReleaseEveryLeavingScreenByTheLastArrival)
{
    build();
    seconds(1.0f);
    ASSERT_TRUE(menu->setState(MainMenu::kGameMode));
    seconds(0.1f);
    ASSERT_TRUE(menu->setState(MainMenu::kTitle));
    seconds(0.1f);
    ASSERT_TRUE(menu->setState(MainMenu::kGameMode));
    // Three switches can leave at most three screens behind: the first title, the mode screen and
    // the second title.
    EXPECT_LE(menu->getLeavingCount(), 3u);
    seconds(0.6f);
    EXPECT_EQ(menu->getLeavingCount(), 0u);
    int screens = 0;
    // The leaving count alone would miss a screen that was dropped from the count but is still a
    // child of the menu, so the children are counted as well.
    for (DisplayObject* child : menu->getChildList())
        screens += dynamic_cast<MenuSubLayer*>(child) != nullptr ? 1 : 0;
    EXPECT_EQ(screens, 1) << "only the current sub-screen stays on the layer";
}

TEST_F(MainMenuTest, TheGamepadFocusFollowsTheShownSubScreen)
{
    build();
    seconds(1.0f);
    MenuSubLayer* title = menu->getCurrentSubScreen();
    // The reference belongs to the title screen. It stays usable just after the switch, while that
    // screen is still sliding out, but not after the full second that follows.
    FocusManager& titleFocus = title->getFocusManager();
    ASSERT_TRUE(titleFocus.isActive());
    // Five buttons with an id and the awards button, the same six that the button order test
    // lists.
    EXPECT_EQ(titleFocus.getComponentCount(), 6) << "the six menu buttons";
    EXPECT_EQ(titleFocus.getFocused(), titleButton("Play"));
    // Select on the focused button is its click.
    titleFocus.getFocused()->activateFocused();
    EXPECT_EQ(menu->getState(), MainMenu::kGameMode);
    EXPECT_FALSE(titleFocus.isActive()) << "a leaving screen gives up the focus at once";
    seconds(1.0f);
    auto* mode = dynamic_cast<SelectGameModeScreen*>(menu->getCurrentSubScreen());
    ASSERT_NE(mode, nullptr);
    FocusManager& modeFocus = mode->getFocusManager();
    ASSERT_TRUE(modeFocus.isActive());
    EXPECT_EQ(modeFocus.getComponentCount(), SelectGameModeScreen::kModeCount + 1) << "five modes and Play";
    // The shown screen's manager must be at the front of the shared list, ahead of other managers
    // that may be active.
    EXPECT_EQ(FocusManager::activeManagers.front(), &modeFocus);
}

// Starts from the mode screen rather than the title, so that an action which quietly went back to
// the title would be noticed.
TEST_F(MainMenuTest, WindowActionsKeepTheScreenAndBackStillWorks)
{
    build(MainMenu::kGameMode);
    seconds(1.0f);
    MenuSubLayer* shown = menu->getCurrentSubScreen();
    for (int16_t action : {MainMenu::kActionCraft, MainMenu::kActionOptions, MainMenu::kActionGuide}) {
        EXPECT_FALSE(menu->setState(action));
        EXPECT_EQ(menu->getCurrentSubScreen(), shown);
    }
    EXPECT_EQ(menu->getState(), MainMenu::kGameMode);
    // The mode screen's BACK target must have survived the three refused actions, since nothing
    // here sets it again.
    tap(menu->getBackButton());
    EXPECT_EQ(menu->getState(), MainMenu::kTitle);
    EXPECT_EQ(menu->getGreetingField()->getText(), "Hello Guest!") << "an empty profile name greets a guest";
}

TEST_F(MainMenuTest, BackWithAConfirmationAsksFirst)
{
    build(MainMenu::kGameMode);
    seconds(1.0f);
    // Replaces the mode screen's own BACK, which has no question, with the same target and a
    // question. The tap then only asks, and the state changes when the kept callback runs.
    menu->showBackButton(MainMenu::kTitle, "Leave the match?");
    tap(menu->getBackButton());
    EXPECT_EQ(menu->getState(), MainMenu::kGameMode);
    ASSERT_EQ(top.questions, std::vector<std::string>{"Leave the match?"});
    top.confirmLast();
    EXPECT_EQ(menu->getState(), MainMenu::kTitle);
    menu->hideBackButton();
    EXPECT_EQ(menu->getBackTarget(), -1);
}

// Each row taps one button on a new menu and checks all the possible outcomes, so a button that
// opens its own window and another one as well fails too.
TEST_F(MainMenuTest, TheTitleButtonsLeadWhereTheyShould)
{
    const struct {
        const char* label;
        int16_t state;
        const char* alert;     // the stand-in's answer, when none is built yet
        bool opensCrafting;
        bool opensOptions;
        bool opensStore;
    } cases[] = {
        {"Play", MainMenu::kGameMode, nullptr, false, false, false},
        {"Craft", MainMenu::kTitle, nullptr, true, false, false},
        {"Store", MainMenu::kTitle, nullptr, false, false, true},
        {"Guide", MainMenu::kTitle, "The guide is not available.", false, false, false},
        {"Options", MainMenu::kTitle, nullptr, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        build();
        // Windows of the menu's own, as the owners' windows are registered.
        auto* crafting = new Window();
        auto* options = new Window();
        // Both steps are needed: the field tells the menu which window an action opens, and
        // addWindow makes the window one of the menu's own. The store window is not replaced, as
        // the menu brings its own.
        menu->craftingWindow = crafting;
        menu->optionsWindow = options;
        menu->addWindow(crafting);
        menu->addWindow(options);
        seconds(1.0f);
        // Drops whatever was raised while the menu opened, so the comparison below sees only the
        // tap's answer.
        top.alerts.clear();
        tap(titleButton(c.label));
        seconds(1.0f);
        EXPECT_EQ(menu->getState(), c.state);
        EXPECT_EQ(crafting->isOpen(), c.opensCrafting);
        EXPECT_EQ(options->isOpen(), c.opensOptions);
        ASSERT_NE(menu->storeWindow, nullptr);
        EXPECT_EQ(menu->storeWindow->isOpen(), c.opensStore);
        if (c.alert != nullptr)
            EXPECT_EQ(top.alerts, std::vector<std::string>{c.alert});
        else
            EXPECT_TRUE(top.alerts.empty());
        // The windows are released while the menu still exists, and the fields are nulled
        // afterwards so that its destructor does not find pointers to released windows.
        menu->removeAndReleaseWindow(crafting);
        menu->removeAndReleaseWindow(options);
        menu->craftingWindow = nullptr;
        menu->optionsWindow = nullptr;
        delete menu;
        menu = nullptr;
        flushReleasedObjects();
    }
}

TEST_F(MainMenuTest, TheTitleHasItsButtonsInOrderAndTheLinksConfirmFirst)
{
    build();
    seconds(1.0f);
    auto* title = dynamic_cast<MainMenuScreen*>(menu->getCurrentSubScreen());
    ASSERT_NE(title, nullptr);
    // Order matters here, as the ids are gathered in child order. The awards button has no id to
    // compare, so -2 marks its place; 6 is the game mode, and 2 to 5 are actions.
    std::vector<int32_t> ids;
    for (DisplayObject* child : title->getLeftColumn()->getChildList())
        ids.push_back(child == title->getAwardsButton() ? -2 : MenuSubLayer::buttonId(child));
    EXPECT_EQ(ids, (std::vector<int32_t>{6, 2, -2, 4, 5, 3}));

    const struct {
        int icon;
        const char* page;
    } links[] = {{0, "social"}, {1, "second social"}, {2, "maker store"}};
    for (const auto& link : links) {
        SCOPED_TRACE(link.page);
        top.questions.clear();
        tap(title->getIconButton(link.icon));
        ASSERT_EQ(top.questions, std::vector<std::string>{GameMainMenu::kLinkAlertKey});
        EXPECT_TRUE(networking.opened.empty()) << "nothing opens before the player agrees";
        top.confirmLast();
        EXPECT_EQ(networking.opened, std::vector<std::string>{link.page});
        // Emptied after each link, so the next comparison with a single page also proves that the
        // earlier links did not open again.
        networking.opened.clear();
    }

    // The system's rating prompt takes the place of the maker's page.
    ReviewStore store;
    setStore(&store);
    top.questions.clear();
    tap(title->getIconButton(2));
    EXPECT_EQ(store.reviews, 1);
    EXPECT_TRUE(top.questions.empty());
    // With the prompt refused, the same icon falls back to the link and its question. The list was
    // empty before this tap, so one question means this tap asked it.
    store.offers = false;
    tap(title->getIconButton(2));
    EXPECT_EQ(top.questions.size(), 1u);
}

TEST_F(MainMenuTest, TheModeScreenSetsTheModeShowsItsTextsAndPlayLeadsToTheSavedGames)
{
    // The loop number serves as toggle value, as game mode and as index into the texts, so the
    // three must keep the same order.
    for (int32_t mode = 0; mode < SelectGameModeScreen::kModeCount; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        InviteNetwork network;
        setGameNetwork(&network);
        build();
        seconds(1.0f);
        ASSERT_TRUE(menu->setState(MainMenu::kGameMode));
        seconds(1.0f);
        auto* screen = dynamic_cast<SelectGameModeScreen*>(menu->getCurrentSubScreen());
        ASSERT_NE(screen, nullptr);
        // Checked before a toggle is touched: opening the screen must itself set the mode and
        // select toggle 0, whatever the record held.
        EXPECT_EQ(gameState.gameMode, GameModeSurvival) << "the mode screen starts a survival set-up";
        EXPECT_TRUE(screen->getModeToggle(0)->isSelected());
        // Mode 0 is selected already, so it is checked as the screen opens it. The others go
        // through the toggle manager, as a player's choice would.
        if (mode != 0) {
            ASSERT_TRUE(screen->getToggleManager()->selectByValue(mode, true));
        }
        EXPECT_EQ(gameState.gameMode, mode);
        EXPECT_EQ(screen->getTitleField()->getText(), SelectGameModeScreen::kModeTexts[mode].title);
        EXPECT_EQ(screen->getDescriptionField()->getText(), SelectGameModeScreen::kModeTexts[mode].description);
        tap(screen->getPlayButton());
        EXPECT_EQ(menu->getState(), MainMenu::kSavedGames);
        EXPECT_EQ(menu->getPreviousSubScreen(), MainMenu::kGameMode);
        delete menu;
        menu = nullptr;
        flushReleasedObjects();
        // The network is local to this pass of the loop, so the global pointer is cleared before
        // it goes out of scope.
        setGameNetwork(nullptr);
    }
    // The loop compares the screen with the table, so a wrong entry in the table would pass there.
    // These literals pin two of its entries.
    EXPECT_STREQ(SelectGameModeScreen::kModeTexts[4].label, "Arena");
    EXPECT_STREQ(SelectGameModeScreen::kModeTexts[3].title, "Co-Op Mode");
}

TEST_F(MainMenuTest, AWaitingInvitationIsAcceptedWhenTheSavedGamesShow)
{
    InviteNetwork network;
    setGameNetwork(&network);
    build();
    seconds(1.0f);
    // Set only once the title has settled, so that its own arrival cannot use up the flag and the
    // count belongs to the mode screen.
    acceptInvitationPending = true;
    ASSERT_TRUE(menu->setState(MainMenu::kGameMode));
    seconds(1.0f);
    EXPECT_EQ(network.accepted, 1) << "the arrival of a sub-screen accepts it";
    EXPECT_FALSE(acceptInvitationPending);
    // The first acceptance cleared the flag, so it has to be raised again. No frame runs before
    // the next check, which shows that the saved games do not wait for their slide.
    acceptInvitationPending = true;
    ASSERT_TRUE(menu->setState(MainMenu::kSavedGames));
    EXPECT_EQ(network.accepted, 2) << "showing the saved games accepts it at once";
}

// The small screen leaves margins of 20 and 40 points. The same margins on the large one would
// give 1004 by 728, but the panel is expected to stop at 800 by 600.
TEST_F(MainMenuTest, ThePanelFollowsTheScreenSize)
{
    const struct {
        float w, h, panelW, panelH;
    } cases[] = {{480, 320, 460, 280}, {1024, 768, 800, 600}};
    for (const auto& c : cases) {
        screenMetrics.screenWidth = c.w;
        screenMetrics.screenHeight = c.h;
        MenuSubLayer screen;
        EXPECT_FLOAT_EQ(screen.getPanelWidth(), c.panelW);
        EXPECT_FLOAT_EQ(screen.getPanelHeight(), c.panelH);
    }
}

TEST_F(MainMenuTest, TheWallScrollsWithABoundedNumberOfRowsAndTheBarShowsTheLevel)
{
    // Set before the menu is built, so that the bar is made with this level.
    currentPlayerProfile().characterLevel = 7;
    build();
    const size_t rowsAtStart = menu->getBackgroundRowCount();
    EXPECT_GE(rowsAtStart, 9u) << "ceil(320 / 50) + 2 rows fill the screen";
    const float y0 = menu->getBackgroundContainer()->y;
    // The layer's own update runs once a frame, as the application runs it.
    const auto run = [this](float s) {
        for (int i = 0; i < static_cast<int>(s * 60.0f + 0.5f); ++i) {
            menu->update();
            stepUpdateFrames(1);
        }
    };
    run(1.0f);
    // 15 points a second are 0.25 a frame, so the tolerance of 0.5 allows for two frames.
    EXPECT_NEAR(menu->getBackgroundContainer()->y, y0 - 15.0f, 0.5f) << "15 points a second";
    size_t most = 0;
    // In 120 seconds the wall moves 1800 points, which is 36 rows of 50. Without recycling, the
    // row count would pass the limit long before the end.
    for (int i = 0; i < 120; ++i) {
        run(1.0f);
        most = std::max(most, menu->getBackgroundRowCount());
    }
    EXPECT_LE(most, rowsAtStart + 3) << "rows that scrolled out are recycled";
    EXPECT_EQ(menu->getLevelText()->getText(), "Level: 7      Resources:");
    EXPECT_EQ(GameMainMenu::greetingFor(""), "Hello Guest!");
    EXPECT_EQ(GameMainMenu::greetingFor("Ada"), "Hello Ada!");
}

// What the keyboard reports when the player ends typing a name.
void typeProfileName(const std::string& text)
{
    textInputDispatcher.dispatchEvent(kTextEditingBeganEvent);
    DataEvent ended(kTextEditingEndedEvent, static_cast<EventDispatcher*>(&textInputDispatcher));
    // The typed name travels in the event itself under "text", and the event lives on the stack,
    // so it must be used during the dispatch.
    ended.stringValues["text"] = text;
    textInputDispatcher.dispatchEventObject(&ended);
}

TEST_F(MainMenuTest, TheProfilesActionOpensOneKeptChooserThatCreatesSelectsAndDeletesProfiles)
{
    build();
    seconds(1.0f);
    // The action is refused as a state, yet it opens the window. The false result does not mean
    // that nothing happened.
    EXPECT_FALSE(menu->setState(MainMenu::kActionProfiles));
    seconds(1.0f);
    GamePlayersWindow* chooser = menu->getProfilesWindow();
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(chooser->isOpen());
    EXPECT_EQ(chooser->modalType, 5503);
    const std::vector<Window*>& windows = menu->getWindows();
    EXPECT_NE(std::find(windows.begin(), windows.end(), chooser), windows.end()) << "registered with the menu";
    ASSERT_NE(chooser->getGuestRow(), nullptr) << "the menu's chooser offers the guest";

    // Ending the typing is enough: it creates the profile, selects it, closes the chooser and
    // renews the greeting, with no button pressed in between.
    typeProfileName("Ada");
    seconds(1.0f);
    EXPECT_FALSE(chooser->isOpen());
    EXPECT_EQ(getCurrentPlayerName(), "Ada");
    EXPECT_EQ(menu->getGreetingField()->getText(), "Hello Ada!");

    menu->openProfiles();
    seconds(1.0f);
    EXPECT_EQ(menu->getProfilesWindow(), chooser) << "one chooser, reopened";
    typeProfileName("Bo");
    seconds(1.0f);
    EXPECT_EQ(getCurrentPlayerName(), "Bo");

    menu->openProfiles();
    seconds(1.0f);
    ASSERT_TRUE(chooser->isOpen());
    // Labels are collected in list order, guest first and then the profiles in the order they were
    // made. The rows themselves are found by name.
    std::vector<std::string> labels;
    ListLabelButton* adaRow = nullptr;
    ListLabelButton* boRow = nullptr;
    for (DisplayObject* item : chooser->getList()->getItems()) {
        auto* row = static_cast<ListLabelButton*>(item);
        labels.push_back(row->getLabel());
        if (row->name == "Ada")
            adaRow = row;
        if (row->name == "Bo")
            boRow = row;
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Guest", "Ada", "Bo"}));
    ASSERT_NE(boRow, nullptr);
    // The row's first action asks for the deletion, while a plain click selects the profile. The
    // question is a real window here, so it is answered through its own button.
    boRow->dispatchEvent(ListLabelButton::kFirstActionEvent);
    seconds(1.0f);
    auto* question = dynamic_cast<ConfirmWindow*>(top.findAlertNamed(GamePlayersWindow::kDeleteKey));
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(question->isOpen());
    question->getConfirmButton()->dispatchEvent(kButtonClick);
    seconds(1.0f);
    EXPECT_TRUE(getCurrentPlayerName().empty()) << "the selected profile went";
    EXPECT_EQ(menu->getGreetingField()->getText(), "Hello Guest!");
    EXPECT_EQ(listPlayers(), std::vector<std::string>{"Ada"});
    ASSERT_NE(adaRow, nullptr);
    // This row was found before Bo was deleted, so the list must keep Ada's row object instead of
    // building all its rows again.
    adaRow->dispatchEvent(kButtonClick);
    seconds(1.0f);
    EXPECT_EQ(getCurrentPlayerName(), "Ada");
    EXPECT_FALSE(chooser->isOpen());

    // Profiles outlast the menu, so the remaining one is deselected and deleted; otherwise a later
    // test would find Ada in the list.
    selectPlayer(std::string());
    deletePlayer("Ada");
}

// A local session that outlives the menu's entry, which ends any session.
class LocalSession : public LoopbackGameNetwork {
public:
    using LoopbackGameNetwork::LoopbackGameNetwork;
    void endSession(int32_t) override {}
};

// Runs the menu inside the started application. The network is installed before startAtMenu(), so
// the session already exists when the menu is entered.
class MainMenuLobbyTest : public ApplicationTest {
protected:
    void SetUp() override
    {
        savedFrameRate = static_cast<int32_t>(framesPerSecond);
        setGameNetwork(&network);
    }
    void TearDown() override
    {
        // The base class takes the application down first. The frame rate is put back last, so
        // nothing done on the way can change it again.
        ApplicationTest::TearDown();
        setFrameRate(savedFrameRate);
    }
    LocalSession network{1, "host"};
    int32_t savedFrameRate = 30;
};

TEST_F(MainMenuLobbyTest, ALocalSessionStartsItsMatchAndReachesTheMapVote)
{
    startAtMenu();
    ASSERT_NE(currentMainMenu, nullptr);
    // Makes two players in all, which is below the minimum of 3 asked for first and enough for the
    // minimum of 2 asked for next.
    network.addJoinedPlayer(2, "guest");
    EXPECT_FALSE(currentMainMenu->openLobby(GameModeArena, 3, 4)) << "too few for the group";
    EXPECT_EQ(currentMainMenu->getState(), MainMenu::kTitle);
    // A refused lobby must leave the session in place, because the second attempt below uses the
    // same one.
    EXPECT_EQ(currentGameNetwork, &network);
    ASSERT_TRUE(currentMainMenu->openLobby(GameModeArena, 2, 4));
    EXPECT_TRUE(network.isInGame());
    EXPECT_EQ(gameState.gameMode, GameModeArena);
    EXPECT_EQ(currentMainMenu->getState(), MainMenu::kMapVote);
}

// The same minimum of 2 does not stop a player whose session has nobody else in it: the menu makes
// a local match instead of refusing.
TEST_F(MainMenuLobbyTest, WithoutOthersInTheSessionTheLocalPlayerPlaysAlone)
{
    startAtMenu();
    ASSERT_NE(currentMainMenu, nullptr);
    ASSERT_TRUE(currentMainMenu->openLobby(GameModeCoOp, 2, 4));
    ASSERT_NE(getLocalMatchNetwork(), nullptr);
    EXPECT_EQ(currentGameNetwork, getLocalMatchNetwork()) << "a fresh session, not the test's";
    EXPECT_EQ(currentMainMenu->getState(), MainMenu::kMapVote);
}

}  // namespace

namespace {

TEST_F(MainMenuTest, TheGuideOpensTheHelpWindowAndEachSubScreenPlacesThePrompts)
{
    auto* help = new TutorialWindowKD();
    // Registered before the menu is built, because the title places the prompts as it is shown.
    // Its presence also makes Guide open a window where the title button test gets an alert.
    top.addWindow(help);
    build();
    seconds(1.0f);
    EXPECT_FLOAT_EQ(help->getPromptY(), 320.0f - 38.0f) << "over the title";
    EXPECT_FLOAT_EQ(help->getPromptX(), 15.0f);
    top.alerts.clear();
    tap(titleButton("Guide"));
    seconds(1.0f);
    EXPECT_TRUE(help->isOpen());
    EXPECT_TRUE(top.alerts.empty());
    help->hide(false);
    seconds(0.5f);
    menu->setState(MainMenu::kGameMode);
    // Read without stepping a frame, so the prompts move when the switch is made and not when the
    // slide ends: 320 - 46 = 274, against 282 over the title.
    EXPECT_FLOAT_EQ(help->getPromptY(), 320.0f - 46.0f) << "under the other screens' bar";
    top.removeAndReleaseWindow(help);
    flushReleasedObjects();
}

}  // namespace
