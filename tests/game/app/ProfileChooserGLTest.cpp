// The profile chooser drawn headless with the game's fonts, two stored
// profiles listed under the guest, written as a picture a person can look at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/progress/PlayerProgress.h"
#include "tests/game/windows/GameContentGLTest.h"
#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/ListLabelButton.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/DataManager.h"
#include "velmar/profile/GamePlayersWindow.h"
#include "velmar/profile/Profile.h"

namespace {

constexpr int32_t kBackdrop = 0x203040;

class ProfileChooserGLTest : public GameContentGLTest {
protected:
    void SetUp() override
    {
        GameContentGLTest::SetUp();
        if (HasFatalFailure())
            return;
        clearAllData();
        resetCurrentPlayer();
        ASSERT_TRUE(selectPlayer("Ada"));
        ASSERT_TRUE(selectPlayer("Bo"));
    }

    void TearDown() override
    {
        GameContentGLTest::TearDown();
        selectPlayer(std::string());
        clearAllData();
    }
};

TEST_F(ProfileChooserGLTest, TheRowsTheNameBoxAndTheCloseButtonAreDrawn)
{
    fill(kBackdrop, 0.0f, 0.0f, 480.0f, 320.0f);
    auto* window = new GamePlayersWindow();
    layer->addWindow(window);
    // Opened as the menu opens it: the transition centres it.
    window->show(true, -1);
    frames(60);
    ASSERT_TRUE(window->isOpen());
    ASSERT_EQ(window->getList()->getItemCount(), 3);
    const Picture picture = drawAndSavePicture(CV_WINDOW_PICTURES_DIR, "profiles-window.png");

    auto same = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        for (size_t i = 0; i < 3; ++i)
            if (a[i] + 3 < b[i] || b[i] + 3 < a[i])
                return false;
        return true;
    };
    // The window's grey between the prompt and the name box.
    const std::vector<uint8_t> grey = pixelUnder(picture, window, 5.0f, window->getPromptField()->y + 20.0f);
    EXPECT_TRUE(same(grey, rgb(0x999999))) << int(grey[0]) << "," << int(grey[1]) << "," << int(grey[2]);
    // The name box is black.
    Fill* box = window->getNameBox();
    EXPECT_TRUE(same(pixelUnder(picture, box, 4.0f, box->height * 0.5f), rgb(0x000000)));
    // Every row is green, the profiles' delete controls red, the guest's absent.
    for (DisplayObject* item : window->getList()->getItems()) {
        auto* row = static_cast<ListLabelButton*>(item);
        SCOPED_TRACE(row->getLabel());
        const std::vector<uint8_t> body = pixelUnder(picture, row, row->width * 0.5f, 3.0f);
        EXPECT_TRUE(same(body, rgb(0x009900))) << int(body[0]) << "," << int(body[1]) << "," << int(body[2]);
        Button* remove = row->getActionButton(0);
        if (row->name.empty()) {
            EXPECT_EQ(remove->width, 0.0f);
            continue;
        }
        const std::vector<uint8_t> control = pixelUnder(picture, remove, remove->width * 0.5f, remove->height * 0.5f);
        EXPECT_TRUE(same(control, rgb(0x990000))) << int(control[0]) << "," << int(control[1]) << "," << int(control[2]);
    }
    // The close button in the top right corner.
    Button* close = window->getCloseButton();
    EXPECT_TRUE(same(pixelUnder(picture, close, 15.0f, 15.0f), rgb(0x990000)));
    // The labels are drawn: white pixels on a row's left half.
    auto* first = static_cast<ListLabelButton*>(window->getList()->getItem(1));
    bool white = false;
    for (float x = 5.0f; x < 60.0f && !white; x += 1.0f)
        for (float y = 5.0f; y < first->height - 5.0f && !white; y += 1.0f)
            white = pixelUnder(picture, first, x, y)[1] > 200 && pixelUnder(picture, first, x, y)[0] > 200;
    EXPECT_TRUE(white) << "the row's name is drawn";
}

}  // namespace
