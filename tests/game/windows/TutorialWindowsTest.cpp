// The help window and the tutorial prompts: the registered topics and pages,
// the page view and its scrolling to a requested tutorial, raising a
// tutorial once through the profile (a prompt in a game, an alert in the
// menu, a picture for a picture-only page), the prompts' fade with synthetic
// frames and the pause held while the window is open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/characters/Enemy.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/GameOptionsList.h"
#include "game/windows/GamePauseWindow.h"
#include "game/windows/GameTutorialWindow.h"
#include "game/windows/GameWindowLook.h"
#include "game/windows/TutorialContent.h"
#include "game/windows/TutorialWindowKD.h"
#include "game/world/GameSession.h"
#include "tests/game/windows/FocusKeysSupport.h"
#include "tests/game/windows/SilentTopLayer.h"
#include "tests/game/windows/UiFramesSupport.h"
#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/ScrollPane.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/ToggleButton.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/services/INetworking.h"

namespace {

// Runs the help window on synthetic frames over a top layer that records alerts and questions. A
// test picks the current and the requested screen, raises tutorials through the free functions or
// the window, then reads the outcome from the page view, the prompt strip, the recorded messages
// or the pause state. The player, the layers, the network and the pause are globals, so whatever
// the fixture or a test replaces has to be put back for the next one. Opening and closing the
// window take effect on a later frame, which is why those calls are followed by frames(1).
constexpr int32_t kGame = -99;
constexpr int32_t kMenu = -100;
constexpr int32_t kNone = VelmarApplication::kNoScreen;

// The game's help window on a screen the test chooses.
class ScreenTutorialWindow : public TutorialWindowKD {
public:
    // Read at each query, so a test can change screens without building a new window.
    int32_t screen = kGame;
    // Matters in the menu: with kGame requested, a tutorial becomes a prompt for the coming game
    // instead of an alert.
    int32_t next = kNone;

protected:
    int32_t screenNow() const override { return screen; }
    int32_t screenRequested() const override { return next; }
};

// Keeps the addresses instead of opening them, so a test can also prove that nothing was opened
// yet.
class RecordingNetworking : public INetworking {
public:
    void openURL(const std::string& url) override { opened.push_back(url); }
    std::vector<std::string> opened;
};

// Reports a running match, the state in which an unforced tutorial is refused and left unseen.
class InMatchNetwork : public IGameNetwork {
public:
    bool isInGame() override { return true; }
    bool isInSession() override { return true; }
};

// Hears an int property: the "deleted" notice or the "paused" switch.
class PropertyLog : public Object {
public:
    void onValue(int32_t value) { values.push_back(value); }
    // The "deleted" notice delivers the object's id, so the log can still be checked once the
    // object itself is gone.
    std::vector<int32_t> values;
};

class TutorialWindowsTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        registerUiFrames();
        // The prompt's button and border take their frame sizes.
        addTextureFrame("ui_button_prompt", "ui_test_atlas.png", 30.0f, 30.0f, 0.0f, 100.0f, 1.0f);
        addTextureFrame("ui_border", "ui_test_atlas.png", 32.0f, 32.0f, 40.0f, 100.0f, 1.0f);
        resetCurrentPlayer();
        savedTop = topLayer;
        savedLayer2D = layer2D;
        top = new SilentTopLayer<>();
        // Both layer globals are set before the window is built and the content registered, so
        // code that reads them from there on finds the test's layers.
        topLayer = top;
        layer2D = screen;
        window = new ScreenTutorialWindow();
        top->addWindow(window);
        registerTutorialContent();
    }
    void TearDown() override
    {
        // The window is not deleted separately, as it was handed to this layer with addWindow.
        delete top;
        // Released objects are freed later rather than at once, so the queue is emptied before the
        // globals change back.
        flushReleasedObjects();
        topLayer = savedTop;
        layer2D = savedLayer2D;
        // A test that stops at a failed ASSERT may leave the game paused, which would carry over
        // into the next test.
        if (paused)
            unpauseGame();
        resetCurrentPlayer();
        // This dispatcher is shared by the whole class and outlives the window, so listeners left
        // on it would still be called in later tests.
        Window::classDispatcher.removeAllEventListeners();
        UITest::TearDown();
    }

    // The page titles and bodies of the view, top down.
    std::vector<std::string> shownTexts() const
    {
        std::vector<std::string> texts;
        Layout* content = window->getPageContent();
        // Children that are not text fields fail the cast and are skipped, so a page adds its
        // title and then its body.
        for (int32_t i = 0; i < content->getNumChildren(); ++i)
            if (auto* field = dynamic_cast<TextField*>(content->getChildAt(i)))
                texts.push_back(field->getText());
        return texts;
    }
    std::vector<std::string> shownTitles() const
    {
        std::vector<std::string> titles;
        // Matches by text against the first page of every tutorial, not only the current topic.
        // The break keeps a shared title from being added twice: "Build Phase" belongs to both 18
        // and 22.
        for (const std::string& text : shownTexts())
            for (const auto& [id, list] : window->getPages())
                if (!list.empty() && list.front().title == text) {
                    titles.push_back(text);
                    break;
                }
        return titles;
    }
    // openWindow only schedules the opening; the one frame carries it out, and the pages can be
    // read afterwards.
    void openNow()
    {
        top->openWindow(window, -1, false);
        frames(1);
    }
    // Sends the click event straight to the button, so neither its place on the screen nor what
    // covers it matters.
    void click(Button* button) { button->dispatchEvent(kButtonClick, button); }

    TopLayer* savedTop = nullptr;
    Layer2D* savedLayer2D = nullptr;
    SilentTopLayer<>* top = nullptr;
    ScreenTutorialWindow* window = nullptr;
};

TEST_F(TutorialWindowsTest, TheContentRegistersTheTopicsAndEveryTutorialUnderItsTopicAndTitle)
{
    const std::map<int32_t, std::string> topics = {
        {0, "Gameplay"},   {1, "Survival Mode"}, {2, "Quickstart Mode"}, {3, "Sandbox Mode"},
        {4, "Co-Op Mode"}, {5, "Arena Mode"},    {6, "Crafting"},        {7, "Enemies"},
    };
    EXPECT_EQ(window->getTopics(), topics);
    // Topic -1 marks a page that belongs to no topic row and is only reached by its id.
    struct Row {
        int32_t id;
        int32_t topic;
        const char* title;
    };
    const Row rows[] = {
        {0, 0, "Moving Around"},        {2, 0, "Walking and Climbing"},    {3, 0, "Placing your Barracks"},
        {4, 0, "Building Blocks"},      {7, 0, "Mining Minerals"},         {8, 0, "Powering Blocks"},
        {9, 0, "Running out of Power"}, {6, 0, "Building Walls"},          {10, 0, "Turrets"},
        {11, 0, "Selecting Objects"},   {12, 0, "Equipping your Character"}, {13, 0, "Collecting Gold"},
        {14, 0, "The Night"},           {17, 1, "About Survival Mode"},    {18, 1, "Build Phase"},
        {19, 1, "Attack Phase"},        {20, 1, "Upgrading Your Barracks"}, {21, 2, "About Quickstart Mode"},
        {22, 2, "Build Phase"},         {23, 2, "Attack Phase"},           {24, 3, "About Sandbox Mode"},
        {25, 3, "Enemy Attacks"},       {15, 6, "Crafting Mods"},          {16, 6, "Mod Slots"},
        {26, -1, "Using Spotlights"},   {27, -1, "Using Nukes"},           {28, -1, "Using Flares"},
        {29, -1, "Using Teleporters"},  {30, -1, "Restoring HP With Farms"},
        {37, -1, "Using Zip Lines and Lift Lines"}, {31, -1, "Tap These for Tutorial Info"},
        {32, -1, "Using a Jump Pack"},  {33, 0, "Using Bots"},             {34, 4, "About Co-Op Mode"},
        {35, 4, "Mods in Co-Op Mode"},  {36, 4, "Entering Your Barracks"}, {38, 5, "About Arena Mode"},
        {40, 5, "Powering Player Turrets"}, {41, 5, "Arena Turrets"},
    };
    for (const Row& row : rows) {
        const TutorialPage* page = window->getTutorialPage(row.id);
        ASSERT_NE(page, nullptr) << row.id;
        EXPECT_EQ(page->title, row.title) << row.id;
        EXPECT_EQ(page->topicId, row.topic) << row.id;
        EXPECT_FALSE(page->body.empty()) << row.id;
        EXPECT_TRUE(page->image.empty()) << row.id;
    }
    // These ids are gaps in the numbering. The topic query answers -1 for them just as it does for
    // a page without a topic, so only the null page tells the two apart.
    for (int32_t id : {1, 5, 39}) {
        EXPECT_EQ(window->getTutorialPage(id), nullptr) << id;
        EXPECT_EQ(window->getTutorialTopic(id), -1) << id;
    }
    // An enemy's type number doubles as its tutorial id. 5610 to 5630 inclusive gives 21 pages,
    // all under topic 7.
    for (int32_t type = 5610; type <= 5630; ++type) {
        const TutorialPage* page = window->getTutorialPage(type);
        ASSERT_NE(page, nullptr) << type;
        EXPECT_EQ(page->topicId, 7);
        EXPECT_EQ(page->title, getEnemyTypeInfo(type).name);
        EXPECT_EQ(page->body, getEnemyTypeInfo(type).description);
    }
    // Catches pages that the rows above do not name: 39 rows and 21 enemies make 60.
    EXPECT_EQ(window->getPages().size(), std::size(rows) + 21);

    EXPECT_EQ(window->getTutorialPage(31)->body,
              "When you see a tutorial button pop up, tap it to read valuable information about how to play the game.");
    EXPECT_EQ(window->getTutorialPage(35)->body,
              "The mods that you crafted for your player's equipment and bots will work in co-op mode, but the mods "
              "that you crafted for your blocks will not.");
    const std::string survival = window->getTutorialPage(17)->body;
    const std::string ending = "submitted to the " + currentGameNetwork->getServiceName() + " leaderboards.";
    // Must stop the test on failure: a shorter body would make the unsigned subtraction below wrap
    // round, and substr would throw.
    ASSERT_GE(survival.size(), ending.size());
    EXPECT_EQ(survival.substr(survival.size() - ending.size()), ending);

    // A second registration adds nothing.
    registerTutorialContent();
    EXPECT_EQ(window->getPages().size(), std::size(rows) + 21);
    EXPECT_EQ(window->getTopicToggles().getButtons().size(), 8u);
}

TEST_F(TutorialWindowsTest, TheGameWindowListsTheWikiLinkThenTheTopicRowsWithGameplayCurrent)
{
    List* list = window->getTopicList();
    // The wiki link takes item 0, so the eight topics are items 1 to 8.
    ASSERT_EQ(list->getItemCount(), 9);
    EXPECT_EQ(list->getItem(0), window->getWikiButton());
    EXPECT_EQ(window->getWikiButton()->getLabel(), "View the Wiki >");
    auto* first = dynamic_cast<LabelToggle*>(list->getItem(1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getSelectedLabel(), "Gameplay");
    EXPECT_EQ(first->width, 135.0f);
    EXPECT_EQ(first->height, 35.0f);
    EXPECT_EQ(window->getCurrentTopic(), 0);
    EXPECT_TRUE(first->isSelected());
    EXPECT_EQ(window->modalType, Window::kConfirmType);
    EXPECT_FALSE(window->isOpen()) << "registering shows nothing";
}

TEST_F(TutorialWindowsTest, TheWindowTakesTheScreenLess64AndFollowsAResize)
{
    // 480 less 64 is 416 and 320 less 64 is 256, each then rounded to the window grid.
    EXPECT_EQ(window->width, roundToWindowGrid(480.0f - 64.0f));
    EXPECT_EQ(window->height, roundToWindowGrid(320.0f - 64.0f));
    // The metrics are global. Only EXPECT is used until they are restored, since an ASSERT would
    // return early and leave 800 by 600 to later tests.
    const float savedWidth = screenMetrics.screenWidth;
    const float savedHeight = screenMetrics.screenHeight;
    screenMetrics.screenWidth = 800.0f;
    screenMetrics.screenHeight = 600.0f;
    // Called directly with no event, so the handler has to take the new size from screenMetrics.
    window->onScreenResize(nullptr);
    EXPECT_EQ(window->width, roundToWindowGrid(800.0f - 64.0f));
    EXPECT_EQ(window->height, roundToWindowGrid(600.0f - 64.0f));
    EXPECT_EQ(window->getTopicList()->height, window->height);
    // The pane's right edge must still meet the window's, so the pane has to be moved or widened
    // along with it.
    EXPECT_EQ(window->getPagePane()->x + window->getPagePane()->width, window->width);
    screenMetrics.screenWidth = savedWidth;
    screenMetrics.screenHeight = savedHeight;
}

TEST_F(TutorialWindowsTest, ATopicShowsItsPagesInTutorialOrderAndAPageOutsideTopicsShowsAlone)
{
    openNow();
    // The order follows the ids: "Building Walls" is 6 and stands between 4 and 7, and "Using
    // Bots" is 33 and comes last.
    const std::vector<std::string> gameplay = {
        "Moving Around", "Walking and Climbing", "Placing your Barracks", "Building Blocks",
        "Building Walls", "Mining Minerals", "Powering Blocks", "Running out of Power", "Turrets",
        "Selecting Objects", "Equipping your Character", "Collecting Gold", "The Night", "Using Bots",
    };
    EXPECT_EQ(shownTitles(), gameplay);

    // A topic row carries its topic id as its value, so rows are selected by id and not by their
    // place in the list.
    window->getTopicToggles().selectByValue(6, true);
    EXPECT_EQ(window->getCurrentTopic(), 6);
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Crafting Mods", "Mod Slots"}));

    // Goes to the list's own version, which shows the page in the window. The override would raise
    // a prompt or an alert instead.
    window->TutorialListWindow::presentTutorial(28);
    EXPECT_EQ(window->getCurrentTopic(), -1);
    EXPECT_EQ(window->getTopicToggles().getSelectedButton(), nullptr) << "no topic row stays selected";
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"Using Flares", window->getTutorialPage(28)->body}));
    // A request that stayed set would pull a later build of the view back to this page.
    EXPECT_EQ(window->getRequestedTutorial(), -1) << "the request is used up by the build";

    // A page of no topic never shows under one.
    window->getTopicToggles().selectByValue(0, true);
    for (const std::string& text : shownTexts())
        EXPECT_NE(text, "Using Flares");
}

TEST_F(TutorialWindowsTest, UnseenEnemyPagesShowTheirTitleAndQuestionMarksUntilRaised)
{
    const int32_t enemy = 5612;
    const std::string name = getEnemyTypeInfo(enemy).name;
    openNow();
    window->getTopicToggles().selectByValue(7, true);
    std::vector<std::string> texts = shownTexts();
    auto at = std::find(texts.begin(), texts.end(), name);
    ASSERT_NE(at, texts.end());
    // A page's body follows its title in the texts, so the entry after the name is read below and
    // has to exist.
    ASSERT_NE(at + 1, texts.end());
    EXPECT_EQ(*(at + 1), "???");
    // Outside the enemies every page counts as seen.
    EXPECT_TRUE(window->getTutorialPage(0)->seen);
    EXPECT_FALSE(isTutorialSeen(0));

    // The window is closed and opened again around the raise, so that the page view is built anew
    // with the enemy now seen.
    window->hide(false);
    frames(1);
    EXPECT_TRUE(showTutorialOnce(enemy, false));
    openNow();
    window->getTopicToggles().selectByValue(7, true);
    texts = shownTexts();
    at = std::find(texts.begin(), texts.end(), name);
    ASSERT_NE(at, texts.end());
    EXPECT_EQ(*(at + 1), getEnemyTypeInfo(enemy).description);
}

TEST_F(TutorialWindowsTest, ARequestedLaterPageScrollsItsTitleToTheTopAndTheFirstPageStaysAtTheTop)
{
    openNow();
    window->TutorialListWindow::presentTutorial(14);  // "The Night": far down the Gameplay topic
    ScrollPane* pane = window->getPagePane();
    ASSERT_NE(window->getAnchorTitle(), nullptr);
    EXPECT_EQ(static_cast<TextField*>(window->getAnchorTitle())->getText(), "The Night");
    const float target = window->getAnchorTop();
    EXPECT_GT(target, 100.0f);
    // The scroll cannot go past the end of the content, so a page near the bottom stops at
    // getMaxScrollY() and its title stays below the pane's top.
    EXPECT_NEAR(pane->getScrollY(), std::min(target, pane->getMaxScrollY()), 0.5f);
    // The title sits just under the target: the previous page's end plus the page spacing.
    Layout* content = window->getPageContent();
    DisplayObject* title = window->getAnchorTitle();
    // Y grows upwards in the layout while scrolling counts from the top, hence the conversion. In
    // content 500 high, a title 20 high at y 300 starts 180 below the top.
    const float titleTop = content->height - title->y - title->height;
    EXPECT_GE(titleTop, target);
    EXPECT_LE(titleTop, target + window->pageSpacing);

    window->TutorialListWindow::presentTutorial(0);  // the first page shown in its topic
    // The first page has no page before it, so its target is exactly 0, without any spacing.
    EXPECT_EQ(window->getAnchorTop(), 0.0f);
    EXPECT_EQ(pane->getScrollY(), 0.0f);
}

TEST_F(TutorialWindowsTest, ShowTutorialOnceMarksSeenOnceRaisesOnePromptAndReachesTheSavedProfile)
{
    // Starts from an empty store, so a profile saved earlier cannot already hold the mark.
    dataEntries.clear();
    ASSERT_TRUE(selectPlayer("player"));
    EXPECT_TRUE(showTutorialOnce(4, false));
    EXPECT_TRUE(isTutorialSeen(4));
    ASSERT_EQ(window->getPromptButtons().size(), 1u);
    EXPECT_EQ(window->getPromptButtons()[0]->value, 4);
    EXPECT_EQ(window->getPromptStrip()->getParent(), screen) << "in a game the strip is on the 2D layer";
    EXPECT_FALSE(showTutorialOnce(4, false)) << "only the first time";
    // Forcing overrides the multiplayer refusal, not the seen mark.
    EXPECT_FALSE(showTutorialOnce(4, true)) << "forcing does not show a seen tutorial again";
    EXPECT_EQ(window->getPromptButtons().size(), 1u);
    EXPECT_TRUE(top->alerts.empty());

    // Switching to another player after the save drops the mark from memory, so finding it again
    // after the second select proves that it was stored.
    saveCurrentPlayer();
    // Read back by the next load.
    selectPlayer(std::string());
    EXPECT_FALSE(isTutorialSeen(4));
    ASSERT_TRUE(selectPlayer("player"));
    EXPECT_TRUE(isTutorialSeen(4));
    selectPlayer(std::string());
    dataEntries.clear();
}

TEST_F(TutorialWindowsTest, InAMultiplayerGameAnUnforcedTutorialStaysUnseenAndShowsLater)
{
    InMatchNetwork match;
    IGameNetwork* previous = currentGameNetwork;
    currentGameNetwork = &match;
    // The refusal has to come before the marking. If 10 were marked seen here, the later call
    // outside the match would return false and the player would never get it.
    EXPECT_FALSE(showTutorialOnce(10, false));
    EXPECT_FALSE(isTutorialSeen(10));
    EXPECT_TRUE(window->getPromptButtons().empty());
    EXPECT_TRUE(showTutorialOnce(11, true)) << "forced, it shows all the same";
    // Restored before the local network object goes out of scope, and also so that the next call
    // runs outside a match.
    currentGameNetwork = previous;
    EXPECT_TRUE(showTutorialOnce(10, false));
    ASSERT_EQ(window->getPromptButtons().size(), 2u);
    // Tutorial 11 was forced first and holds index 0, so the delayed 10 comes second.
    EXPECT_EQ(window->getPromptButtons()[1]->value, 10);
}

TEST_F(TutorialWindowsTest, TheMenuShowsTheTextAsAnAlertUnlessTheGameScreenIsComing)
{
    struct Case {
        int32_t next;
        bool alert;
    };
    const Case cases[] = {{kNone, true}, {kMenu, true}, {kGame, false}};
    // Each case needs an id of its own, because a tutorial is raised only once per player.
    const int32_t ids[] = {0, 2, 3};
    int32_t n = 0;
    for (const Case& c : cases) {
        const int32_t id = ids[n++];
        window->screen = kMenu;
        window->next = c.next;
        top->alerts.clear();
        // Prompts of earlier cases may still be up, so each case checks the change in the count
        // and not the count itself.
        const size_t before = window->getPromptButtons().size();
        ASSERT_TRUE(showTutorialOnce(id, false));
        EXPECT_TRUE(isTutorialSeen(id));
        if (c.alert) {
            EXPECT_EQ(top->alerts, std::vector<std::string>{window->getTutorialPage(id)->body}) << c.next;
            EXPECT_EQ(window->getPromptButtons().size(), before) << c.next;
        } else {
            EXPECT_TRUE(top->alerts.empty()) << c.next;
            EXPECT_EQ(window->getPromptButtons().size(), before + 1) << c.next;
            EXPECT_EQ(window->getPromptStrip()->getParent(), top) << "menu prompts sit on the top layer";
        }
    }
    // A tutorial without pages shows nothing anywhere.
    window->screen = kGame;
    const size_t before = window->getPromptButtons().size();
    // The result tells that the tutorial was newly marked, not that something appeared: 39 has no
    // page and still returns true.
    EXPECT_TRUE(showTutorialOnce(39, false));
    EXPECT_EQ(window->getPromptButtons().size(), before);
}

TEST_F(TutorialWindowsTest, APictureOnlyPageIsNeverListedAndPausesTheGameUntilTapped)
{
    // With an image but neither title nor body, the page becomes imageOnly. It stays out of the
    // page view, where it would leave empty texts.
    TutorialPage* page = window->addPage(900, 0, "", "", "ui_button_long");
    EXPECT_TRUE(page->imageOnly);
    EXPECT_EQ(window->getTopics().size(), 8u) << "a picture page makes no topic";
    openNow();
    for (const std::string& text : shownTexts())
        EXPECT_FALSE(text.empty());
    window->hide(false);
    frames(1);
    ASSERT_FALSE(paused);

    // This time the window's own override is wanted, as it chooses between picture, prompt and
    // alert.
    window->presentTutorial(900);
    Button* picture = window->getImagePrompt();
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(window->getPromptButtons().empty()) << "no prompt button for a picture";
    EXPECT_EQ(picture->getParent(), screen);
    EXPECT_EQ(picture->alpha, 0.0f);
    EXPECT_TRUE(paused);
    frames(30);
    EXPECT_FLOAT_EQ(picture->alpha, 1.0f);

    click(picture);
    // The tap clears the pointer and lifts the pause at once, while the picture itself is still on
    // its way out. Code that needs the picture must not look for it here.
    EXPECT_EQ(window->getImagePrompt(), nullptr);
    EXPECT_FALSE(paused);
    // Taken while the picture still exists; after the flush the pointer must not be used.
    const int32_t id = picture->getId();
    PropertyLog deaths;
    picture->addPropertyListener("deleted", FunctorWrapper(&deaths, &PropertyLog::onValue));
    frames(30);
    flushReleasedObjects();
    EXPECT_EQ(deaths.values, std::vector<int32_t>{id}) << "the picture fades out and is released";
}

TEST_F(TutorialWindowsTest, APromptFadesInStaysItsLifetimeAndIsGoneHalfASecondLater)
{
    ASSERT_TRUE(showTutorialOnce(8, false));
    Button* prompt = window->getPromptButtons().at(0);
    EXPECT_EQ(prompt->alpha, 0.0f);
    // The test steps 60 frames a second, so 13 frames are about 0.22 s, enough for the whole fade
    // in.
    frames(13);
    EXPECT_FLOAT_EQ(prompt->alpha, 1.0f);
    // Brings the total to 1500 frames, exactly 25 s, the last moment at full alpha.
    frames(60 * 25 - 13);
    EXPECT_FLOAT_EQ(prompt->alpha, 1.0f) << "still shown at 25 s";
    // Frame 1515 is 25.25 s, halfway through the half-second fade out.
    frames(15);
    EXPECT_GT(prompt->alpha, 0.0f);
    EXPECT_LT(prompt->alpha, 1.0f);
    // Frame 1533 is 25.55 s, just past the end of the fade, when the button must have left the
    // list.
    frames(18);
    EXPECT_TRUE(window->getPromptButtons().empty()) << "gone 25.5 s after it appeared";
}

TEST_F(TutorialWindowsTest, PromptsStackInOrderAndRemovingOneSlidesTheStrip)
{
    setTutorialPromptPosition(20.0f, 300.0f, 0.0f);
    ASSERT_TRUE(showTutorialOnce(7, false));
    ASSERT_TRUE(showTutorialOnce(10, false));
    ASSERT_TRUE(showTutorialOnce(11, false));
    // A copy, so the indices below still name the same buttons after one is removed from the
    // window's list.
    std::vector<Button*> prompts = window->getPromptButtons();
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_EQ(prompts[0]->value, 7);
    EXPECT_EQ(prompts[2]->value, 11);
    EXPECT_GT(prompts[0]->y, prompts[1]->y) << "the first raised is on top";
    Layout* strip = window->getPromptStrip();
    EXPECT_EQ(strip->x, 20.0f);
    // The strip is anchored by its top edge: y plus height stays at 300, and new prompts extend it
    // downwards.
    EXPECT_FLOAT_EQ(strip->y + strip->height, 300.0f) << "the strip hangs from the prompt position";
    auto* label = dynamic_cast<TextField*>(prompts[0]->getChildAt(prompts[0]->getNumChildren() - 1));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), "Mining Minerals");

    const float before = strip->y;
    window->removePromptButton(prompts[1]);
    EXPECT_EQ(window->getPromptButtons().size(), 2u);
    // Removing a prompt makes the strip shorter, so its y has to rise for the top to return to
    // 300. That move is animated, and right after the removal y is still the old value.
    EXPECT_EQ(strip->y, before) << "it slides, not jumps";
    frames(13);
    EXPECT_FLOAT_EQ(strip->y + strip->height, 300.0f);

    clearTutorialPrompts();
    EXPECT_TRUE(window->getPromptButtons().empty());
}

TEST_F(TutorialWindowsTest, TappingAPromptShowsItsTextOrOpensTheEnemyPage)
{
    ASSERT_TRUE(showTutorialOnce(13, false));
    ASSERT_TRUE(showTutorialOnce(5615, false));
    std::vector<Button*> prompts = window->getPromptButtons();
    ASSERT_EQ(prompts.size(), 2u);
    auto* enemyLabel = dynamic_cast<TextField*>(prompts[1]->getChildAt(prompts[1]->getNumChildren() - 1));
    ASSERT_NE(enemyLabel, nullptr);
    // An enemy prompt carries a general label instead of the page title, so it does not give away
    // the name.
    EXPECT_EQ(enemyLabel->getText(), "New enemy info");

    click(prompts[0]);
    EXPECT_EQ(top->alerts, std::vector<std::string>{window->getTutorialPage(13)->body});
    // Opening is only scheduled at first, so isOpen() alone would miss a window due on the next
    // frame.
    EXPECT_FALSE(window->isOpen() || window->isShowScheduled());
    EXPECT_EQ(window->getPromptButtons().size(), 1u);

    // Tapping removed the first prompt, so index 0 now holds the enemy's.
    click(window->getPromptButtons()[0]);
    frames(1);
    EXPECT_TRUE(window->isOpen());
    EXPECT_EQ(window->getCurrentTopic(), 7);
    ASSERT_NE(window->getAnchorTitle(), nullptr);
    EXPECT_EQ(static_cast<TextField*>(window->getAnchorTitle())->getText(), getEnemyTypeInfo(5615).name);
    EXPECT_TRUE(window->getPromptButtons().empty());
}

TEST_F(TutorialWindowsTest, TheOpenWindowPausesTheGameAndHoldsAFadeUnderWayUntilItCloses)
{
    ASSERT_TRUE(showTutorialOnce(8, false));
    // 1506 frames are 25.1 s, a fifth of the way through the half-second fade.
    frames(60 * 25 + 6);  // fading
    Button* fading = window->getPromptButtons().at(0);
    const float shown = fading->alpha;
    ASSERT_LT(shown, 1.0f);
    // Raised about 25 s after the first, so one prompt is fading while the other has its whole
    // lifetime ahead.
    ASSERT_TRUE(showTutorialOnce(10, false));  // still waiting out its delay
    Button* waiting = window->getPromptButtons().at(1);

    openNow();
    EXPECT_TRUE(paused);
    frames(120);
    // Exact equality is meant: two seconds pass and the alpha must not move at all.
    EXPECT_EQ(fading->alpha, shown) << "held while the window is open";
    window->hide(false);
    frames(1);
    EXPECT_FALSE(paused);
    // The second prompt is now 1502 frames old, about 25.03 s, counting the two seconds under the
    // open window. It has barely begun to fade, so it is still listed.
    frames(60 * 23);
    ASSERT_EQ(window->getPromptButtons().size(), 1u) << "the held fade finishes after the close";
    EXPECT_EQ(window->getPromptButtons()[0], waiting);
    // At about 26 s the prompt is past its 25.5 s. Had its delay stopped while the window was
    // open, it would be only 24 s old and still showing.
    frames(60 * 1);
    EXPECT_TRUE(window->getPromptButtons().empty()) << "the delay kept counting while the window was open";
}

TEST_F(TutorialWindowsTest, AGamePausedBeforeTheWindowOpenedStaysPausedWhenItCloses)
{
    pauseGame();  // the HUD paused for its pause window, which opens the help
    openNow();
    window->hide(false);
    frames(1);
    // Closing ends only a pause that the window began itself. This one was there before it opened.
    EXPECT_TRUE(paused) << "the pause window is still open over the game";
    unpauseGame();
    // Its own pause, with a picture prompt over the open window, ends with the last of them.
    window->addPage(901, -1, "", "", "ui_button_long");
    openNow();
    window->presentTutorial(901);
    window->hide(false);
    frames(1);
    EXPECT_TRUE(paused) << "the picture still holds the game";
    // The window is already closed, so the picture was the last holder and the game resumes here.
    window->hideImagePrompt();
    EXPECT_FALSE(paused);
}

TEST_F(TutorialWindowsTest, TheBaseWindowPausesThroughTheCountedPauseAlongsideThePauseWindow)
{
    auto* plain = new GameTutorialWindow();
    top->addWindow(plain);
    EventDispatcher& windows = Window::sharedClassDispatcher();
    // Creates the property at 0 so that the switch can be read below, as the shared dispatcher may
    // not have it yet.
    windows.addIntProperty("paused", 0, true);
    // The count is static and shared by all windows; the exact numbers below only hold from zero.
    ASSERT_EQ(GamePauseWindow::getPauseCount(), 0);
    // The count runs 1 here, 2 with the help window open, 1 after resumeAll and 0 after the close.
    // The world stays paused while it is above zero.
    GamePauseWindow::pauseAll();  // the pause window
    top->openWindow(plain, -1, false);
    frames(1);
    EXPECT_EQ(GamePauseWindow::getPauseCount(), 2);
    GamePauseWindow::resumeAll();
    EXPECT_EQ(GamePauseWindow::getPauseCount(), 1);
    EXPECT_EQ(windows.getIntProperty("paused"), 1) << "the help window keeps the world paused";
    plain->hide(false);
    frames(1);
    EXPECT_EQ(GamePauseWindow::getPauseCount(), 0);
    EXPECT_EQ(windows.getIntProperty("paused"), 0);
    // A window must remember whether it holds a pause. Otherwise this second close would take away
    // one that belongs to another window, or push the count below zero.
    plain->hide(false);
    frames(1);
    EXPECT_EQ(GamePauseWindow::getPauseCount(), 0) << "a second close gives back nothing it did not take";
}

TEST_F(TutorialWindowsTest, TheWikiLinkAsksFirstThenOpensTheWikiPageOnTheSetHost)
{
    RecordingNetworking networking;
    setNetworking(&networking);
    click(window->getWikiButton());
    ASSERT_EQ(top->questions, std::vector<std::string>{"This link will close the app. Do you want to continue?"});
    EXPECT_TRUE(networking.opened.empty()) << "nothing opens before the answer";
    // Calling the stored callback stands for the player agreeing to the question.
    top->callbacks.back().callEvent(nullptr);
    EXPECT_EQ(networking.opened, std::vector<std::string>{"https://wiki.cindervale.game/wikis/cinder-vale"});

    // This host ends in a slash and the path begins with one, yet the address must contain just
    // one between them.
    setDataString("wikiHost", "http://127.0.0.1:8080/", DeviceSection);
    EXPECT_EQ(TutorialWindowKD::wikiAddress(), "http://127.0.0.1:8080/wikis/cinder-vale");
    setDataString("wikiHost", "", DeviceSection);
    // The recorder lives on this test's stack, so the global pointer to it must be dropped before
    // the test returns.
    setNetworking(nullptr);
}

// The keys alone: the arrows walk the wiki link, the topics and the close
// mark, Enter presses the focused one, and a topic reached below the list's
// edge scrolls into view.
TEST_F(TutorialWindowsTest, ArrowKeysWalkTheLinkTheTopicsAndTheCloseMarkAndEnterPressesTheFocusedOne)
{
    FocusKeys keys;
    openNow();
    // Gives the opening time to finish, after which the focus grid must be active.
    frames(60);
    FocusManager& grid = window->getFocusManager();
    List* list = window->getTopicList();
    ASSERT_TRUE(grid.isActive());
    ASSERT_EQ(grid.getFocused(), list->getItem(1)) << "the selected topic has the focus";

    keys.up();
    ASSERT_EQ(grid.getFocused(), window->getWikiButton());
    keys.enter();
    ASSERT_EQ(top->questions, std::vector<std::string>{"This link will close the app. Do you want to continue?"});

    // Down to the last topic: the list follows the focus.
    const int32_t last = list->getItemCount() - 1;
    // The focus starts on the wiki link at item 0, so eight presses reach item 8, the last topic.
    for (int32_t i = 0; i < last; ++i)
        keys.down();
    ASSERT_EQ(grid.getFocused(), list->getItem(last));
    // Without an overflow the scroll check below would pass even if the list never moved.
    EXPECT_GT(list->getContentLayout()->height, list->height) << "the rows overflow the list";
    keys.down();
    EXPECT_EQ(grid.getFocused(), list->getItem(last)) << "the last row stays focused";
    frames(60);
    // Turns the row's upward y into a distance from the top of the content. The row is in view
    // when its lower edge is no further down than the scroll offset plus the list's height.
    const float rowTop = list->getContentLayout()->height - list->getItem(last)->y - list->getItem(last)->height;
    EXPECT_LE(rowTop + list->getItem(last)->height, list->getScrollY() + list->height + 0.5f)
        << "the focused row is scrolled into view before it is chosen";
    // Moving the focus does not select a topic; only Enter does, and the page view then follows
    // the row's value.
    keys.enter();
    auto* lastRow = dynamic_cast<ToggleButton*>(list->getItem(last));
    ASSERT_NE(lastRow, nullptr);
    EXPECT_TRUE(lastRow->isSelected());
    EXPECT_EQ(window->getCurrentTopic(), lastRow->value);

    // The close mark lies outside the list, so it is reached sideways and not by going down past
    // the last row.
    keys.right();
    ASSERT_EQ(grid.getFocused(), window->getCloseButton());
    keys.enter();
    frames(60);
    EXPECT_FALSE(window->isOpen());
}

TEST_F(TutorialWindowsTest, TheOptionsListsHelpRowOpensTheHelpWindow)
{
    auto* list = new GameOptionsList(0, 300.0f, 300.0f);
    screen->addChild(list);
    LabelToggle* help = list->addHelpRow("Help", "");
    ASSERT_NE(help, nullptr);
    // Toggling the row is the only action taken: the list has to find the help window by itself,
    // as the test never hands it over.
    help->toggle();
    frames(1);
    // One frame may leave the window still opening, so either state counts.
    EXPECT_TRUE(window->isOpen() || window->isOpening());
}

}  // namespace
