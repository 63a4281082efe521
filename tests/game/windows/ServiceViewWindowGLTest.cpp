// The game service's views drawn headless in the game window look, each
// written as a picture a person can look at, and their way through the
// presenter: opened on the update thread, finished when the player closes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/windows/GameServiceViewPresenter.h"
#include "game/windows/ServiceViewWindow.h"
#include "tests/game/windows/GameContentGLTest.h"
#include "velmar/engine/core/FunctorQueues.h"
#include "velmar/engine/ui/List.h"

namespace {

// Painted under the window before each picture, so a pixel that still has this colour shows that
// nothing was drawn there.
constexpr int32_t kBackdrop = 0x203040;

// Keeps the finished views in order of delivery, so a test can tell a missing call from a doubled
// one.
class FinishRecorder : public ServiceViewFinishTarget {
public:
    void serviceViewFinished(ServiceViewKind kind) override { finished.push_back(kind); }
    std::vector<ServiceViewKind> finished;
};

// Each test passes content to a presenter, lets the queued request run, then checks the window's
// texts and its picture.
class ServiceViewWindowGLTest : public GameContentGLTest {
protected:
    void SetUp() override
    {
        GameContentGLTest::SetUp();
        if (HasFatalFailure())
            return;
        presenter = new GameServiceViewPresenter(layer);
    }

    void TearDown() override
    {
        // Requests still queued may need the presenter, so they run before it is deleted; the
        // layer it was given goes last, with the base teardown.
        drainFunctorQueue(kUpdateThreadQueue);
        delete presenter;
        GameContentGLTest::TearDown();
    }

    // Delivers the queued opens and closes as the update thread does, then animates.
    ServiceViewWindow* settle()
    {
        drainFunctorQueue(kUpdateThreadQueue);
        frames(60);
        return presenter->getWindow();
    }

    // The backdrop has to be painted first, because the window is drawn over it and the pixel
    // checks compare against it.
    Picture draw(const std::string& file)
    {
        fill(kBackdrop, 0.0f, 0.0f, 480.0f, 320.0f);
        return drawAndSavePicture(CV_TEST_PICTURE_DIR "/", file);
    }

    // The window's grid shows inside it and its first row is a row of the list look.
    void expectWindowLook(const Picture& picture, ServiceViewWindow* window)
    {
        // A point just inside the left edge at half height, where the window's own background
        // should cover the backdrop.
        EXPECT_NE(pixelUnder(picture, window, 6.0f, window->height * 0.5f), rgb(kBackdrop));
        DisplayObject* row = window->getRowList()->getItem(0);
        ASSERT_NE(row, nullptr);
        const std::vector<uint8_t> pixel = pixelUnder(picture, row, row->width - 4.0f, row->height * 0.5f);
        EXPECT_NE(pixel, rgb(kBackdrop));
    }

    // Owned by the fixture. It stays null if the base setup fails, and deleting null does nothing.
    GameServiceViewPresenter* presenter = nullptr;
    FinishRecorder recorder;
};

TEST_F(ServiceViewWindowGLTest, TheDashboardShowsTheLocalPlayerAndTheFriends)
{
    ServiceDashboardContent content;
    content.localPlayer = {"L:0001", "ember", "Ember", false};
    // The second friend has an empty second field and the rows still read "Ash" and "Cinder", so
    // the third field is the one shown.
    content.friends = {{"L:0002", "ash", "Ash", true}, {"L:0003", "", "Cinder", true}};
    presenter->presentDashboard(content, &recorder);
    // Nothing opens until the update thread runs the request.
    EXPECT_EQ(presenter->getWindow(), nullptr);
    ServiceViewWindow* window = settle();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isOpen());
    EXPECT_EQ(window->getTitleText(), "Ember");
    // The heading row comes first and carries the number of friends, here 2.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Friends", "2"}, {"Ash", ""}, {"Cinder", ""}};
    EXPECT_EQ(window->getRowTexts(), expected);
    expectWindowLook(draw("service-dashboard.png"), window);

    // The player closes it: the view finishes once, delivered on poll.
    window->onCloseButton(nullptr);
    // Closing is animated, so the window is gone only after these frames.
    frames(60);
    EXPECT_EQ(presenter->getWindow(), nullptr);
    EXPECT_FALSE(presenter->isPresenting());
    EXPECT_TRUE(recorder.finished.empty());
    // Closing only queues the finish; poll delivers it and returns how many it delivered.
    EXPECT_EQ(presenter->poll(), 1);
    EXPECT_EQ(recorder.finished, std::vector<ServiceViewKind>{ServiceViewKind::dashboard});
}

TEST_F(ServiceViewWindowGLTest, TheLeaderboardListsItsEntriesInRankOrder)
{
    ServiceLeaderboardContent content;
    content.category = "Waves Survived";
    content.timeScope = 1;
    // An entry without its own score text gets its number formatted, 1520 as "1,520"; one with a
    // text shows that instead, here "940 waves".
    content.entries = {{1, "L:0002", "Ash", "waves", "", 1520.0f}, {2, "L:0001", "Ember", "waves", "940 waves", 940.0f}};
    presenter->presentLeaderboard(content, &recorder);
    ServiceViewWindow* window = settle();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getTitleText(), "Waves Survived");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"This Week", ""}, {"1. Ash", "1,520"}, {"2. Ember", "940 waves"}};
    EXPECT_EQ(window->getRowTexts(), expected);
    expectWindowLook(draw("service-leaderboard.png"), window);

    // An empty board says so.
    presenter->presentLeaderboard(ServiceLeaderboardContent{}, &recorder);
    // With no category the title falls back to "Leaderboard", and the last row holds the notice.
    window = settle();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getTitleText(), "Leaderboard");
    EXPECT_EQ(window->getRowTexts().back().first, "No scores yet.");
}

TEST_F(ServiceViewWindowGLTest, TheAchievementsShowProgressAndKeepHiddenOnesSecret)
{
    ServiceAchievementsContent content;
    // A completed entry shows its second description and "Done", an unfinished one its first and a
    // percentage. The fraction is dropped, so 42.7 reads "42%" and not "43%". The hidden entry
    // gets no row at all.
    content.achievements = {
        {"first_wave", "First Wave", "Survive a wave.", "You survived a wave.", 100.0f, true, false},
        {"builder", "Builder", "Place 500 blocks.", "You placed 500 blocks.", 42.7f, false, false},
        {"secret", "Secret", "???", "Found it.", 10.0f, false, true},
    };
    presenter->presentAchievements(content, &recorder);
    ServiceViewWindow* window = settle();
    ASSERT_NE(window, nullptr);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"First Wave: You survived a wave.", "Done"}, {"Builder: Place 500 blocks.", "42%"}};
    EXPECT_EQ(window->getRowTexts(), expected);
    expectWindowLook(draw("service-achievements.png"), window);
}

TEST_F(ServiceViewWindowGLTest, AViewTheServiceReplacesOrDismissesIsNotFinished)
{
    presenter->presentDashboard(ServiceDashboardContent{}, &recorder);
    ServiceViewWindow* first = settle();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getRowTexts().back().first, "No friends yet.");

    // Presented while the dashboard is still open, so it has to take its place; the first pointer
    // isn't used after this.
    presenter->presentAchievements(ServiceAchievementsContent{}, &recorder);
    ServiceViewWindow* second = settle();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getKind(), ServiceViewKind::achievements);
    EXPECT_EQ(layer->getWindows().size(), 1u) << "the replaced window is gone";

    // The dismissal also takes effect through settle, which then finds no window.
    presenter->dismiss(false);
    EXPECT_EQ(settle(), nullptr);
    // Neither the replaced view nor the dismissed one was closed by the player, so poll has
    // nothing to deliver.
    EXPECT_EQ(presenter->poll(), 0);
    EXPECT_TRUE(recorder.finished.empty());
    EXPECT_TRUE(layer->getWindows().empty());
}

}  // namespace
