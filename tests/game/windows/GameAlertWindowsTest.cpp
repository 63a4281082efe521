/*
 * Opens the alert, confirm and quit windows on a test screen and checks their layout, labels and
 * reported event ids. Each test adds its window through the fixture, whose set-up has already
 * registered the UI frames. The tests that click follow one order: show the window, run two
 * frames, attach the log, dispatch the click, read the log, then run sixty frames before checking
 * that the window has closed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/windows/AlertWindowKD.h"
#include "game/windows/ConfirmQuitWindow.h"
#include "game/windows/ConfirmWindowKD.h"
#include "tests/game/windows/UiFramesSupport.h"
#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/TextField.h"

namespace {

class GameAlertWindowsTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        registerUiFrames();
    }
    void TearDown() override
    {
        // The dispatcher belongs to the class, not to one window, so listeners left on it would
        // carry over into the next test.
        Window::classDispatcher.removeAllEventListeners();
        UITest::TearDown();
    }
    // Hands back the pointer with its concrete type, so a test can create, add and keep a window
    // in one line without a cast.
    template <class W>
    W* add(W* window)
    {
        screen->addWindow(window);
        return window;
    }
    static std::string label(LabelButton* button) { return button->getLabelField()->getText(); }
};

TEST_F(GameAlertWindowsTest, AlertTakesTheGameLook)
{
    auto* alert = add(new AlertWindowKD());
    EXPECT_EQ(alert->getClassName(), "AlertWindowKD");
    EXPECT_EQ(alert->modalType, 5504);
    EXPECT_EQ(alert->marginX, 25.0f);
    EXPECT_EQ(alert->marginY, 20.0f);
    EXPECT_TRUE(alert->scaleOnDesktop);
    EXPECT_EQ(alert->messageOffsetY, 5.0f);
    EXPECT_EQ(alert->width, 256.0f);
    EXPECT_EQ(alert->height, 192.0f);
    EXPECT_FALSE(alert->isEnabled());
    ASSERT_NE(alert->getChildByName("window_frame"), nullptr);
    TextField* message = alert->getMessageField();
    EXPECT_EQ(message->lineSpacing, -1.0f);
    EXPECT_TRUE(message->hasShadow());
    alert->setMessage("The barracks is under attack");
    EXPECT_EQ(message->x, 25.0f);
    // The 256 wide window less a 25 margin on both sides leaves 206 for the text.
    EXPECT_EQ(message->width, 206.0f);
}

TEST_F(GameAlertWindowsTest, MessageIsRevealedFromItsStartAsTheWindowOpens)
{
    auto* alert = add(new AlertWindowKD());
    alert->setMessage("Wave five approaches");
    alert->show(true, -1);
    TextField* message = alert->getMessageField();
    EXPECT_EQ(message->getText(), "Wave five approaches");
    EXPECT_TRUE(message->isRevealActive());
    // No frame runs between show and this check, so the reveal must still stand at its start.
    EXPECT_EQ(message->getRevealPosition(), 0.0f);
}

TEST_F(GameAlertWindowsTest, ConfirmPutsOkLeftAndCancelRightAndReportsTheChoice)
{
    auto* confirm = add(new ConfirmWindowKD());
    EXPECT_EQ(confirm->getClassName(), "ConfirmWindowKD");
    EXPECT_EQ(confirm->modalType, 5504);
    confirm->setMessage("Build here?");
    Sprite* panel = confirm->getPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->width, 168.0f);
    EXPECT_EQ(panel->height, 42.0f);
    // Centred: (256 - 168) / 2 = 44, which puts OK at 44 + 8 = 52 and the right edge of Cancel at
    // 44 + 168 - 8 = 204.
    EXPECT_EQ(panel->x, (256.0f - 168.0f) / 2.0f);
    EXPECT_EQ(panel->y, 10.0f);
    LabelButton* ok = confirm->getConfirmButton();
    LabelButton* cancel = confirm->getCancelButton();
    EXPECT_EQ(ok->x, panel->x + 8.0f);
    EXPECT_EQ(ok->y, panel->y + 8.0f);
    EXPECT_EQ(cancel->x, panel->x + 168.0f - cancel->width - 8.0f);
    // The frame is drawn over the panel, the buttons over everything.
    EXPECT_LT(confirm->getChildIndex(panel), confirm->getChildIndex(confirm->getChildByName("window_frame")));
    EXPECT_GT(confirm->getChildIndex(cancel), confirm->getChildIndex(confirm->getChildByName("window_frame")));

    EventLog log;
    // Both passes reuse one window, so the second also proves that it can be shown again after
    // closing.
    for (auto [button, expected] : {std::pair<LabelButton*, int32_t>{ok, 5600}, {cancel, 5601}}) {
        confirm->show(false, -1);
        frames(2);
        // Listeners last for one showing.
        log.listenTo(confirm);
        button->dispatchEvent(kButtonClick);
        std::vector<int32_t> seen = log.take();
        // Stops the test here if nothing was reported, since front() on an empty vector is
        // undefined.
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), expected);
        EXPECT_EQ(confirm->getResult(), expected == 5600);
        frames(60);
        EXPECT_FALSE(confirm->isOpen());
    }
}

TEST_F(GameAlertWindowsTest, OpeningAlwaysRestoresOkAndCancelButQuitKeepsItsLabel)
{
    auto* confirm = add(new ConfirmWindowKD());
    // Set before show on purpose: the checks below pass only if opening replaces YES and NO.
    confirm->setButtonLabels("YES", "NO");
    confirm->show(false, -1);
    EXPECT_EQ(label(confirm->getConfirmButton()), "OK");
    EXPECT_EQ(label(confirm->getCancelButton()), "CANCEL");

    auto* quit = add(new ConfirmQuitWindow());
    EXPECT_EQ(quit->getClassName(), "ConfirmQuitWindow");
    quit->show(false, -1);
    EXPECT_EQ(label(quit->getConfirmButton()), "QUIT");
    EXPECT_EQ(label(quit->getSaveButton()), "SAVE");
    EXPECT_EQ(quit->getMessage(), "Would you like to save your progress before quitting?");
    Sprite* panel = quit->getPanel();
    EXPECT_EQ(panel->width, 200.0f);
    LabelButton* q = quit->getConfirmButton();
    EXPECT_EQ(quit->getSaveButton()->x, q->x + q->width + 2.0f);
    // Cancel is placed from the panel's right edge, 8 inside it, so its x depends on its own
    // width.
    EXPECT_EQ(quit->getCancelButton()->x, panel->x + 200.0f - quit->getCancelButton()->width - 8.0f);
}

TEST_F(GameAlertWindowsTest, SaveInTheQuitConfirmationReportsAndCloses)
{
    auto* quit = add(new ConfirmQuitWindow());
    quit->show(false, -1);
    frames(2);
    EventLog log;
    log.listenTo(quit);
    quit->getSaveButton()->dispatchEvent(kButtonClick);
    std::vector<int32_t> seen = log.take();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 703);
    // Searches the whole log, not just the first event: saving must not also send 5600, the id the
    // confirm window reports for OK.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 5600), 0);
    frames(60);
    EXPECT_FALSE(quit->isOpen());
}

}  // namespace
