// The game's options window drawn headless, written as a picture a person
// can look at and checked where its rows must show.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/app/Application.h"
#include "game/app/GameInputActions.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/OptionsWindow.h"
#include "game/windows/GameOptionsList.h"
#include "tests/game/windows/GameContentGLTest.h"
#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/profile/InputActions.h"

namespace {

// Draws the in-game options window over a flat backdrop, saves the frame as a PNG and probes
// single pixels of it. The fixture swaps the global fonts, the keyboard flag and the input action
// tables before the test and restores or clears them afterwards, so one test's globals do not
// reach the next. The test shows the window, lets 60 frames pass, draws once and reads the surface
// back; the file and the pixel checks share that one picture.
constexpr int32_t kBackdrop = 0x203040;

class OptionsWindowGLTest : public GameContentGLTest {
protected:
    void SetUp() override
    {
        GameContentGLTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so this one has to
        // stop by itself before it touches the globals.
        if (HasFatalFailure())
            return;
        // The default font goes to index 0 and the secondary to index 1; TearDown restores them by
        // those positions.
        savedFonts = {defaultFont, secondaryFont};
        defaultFont = Application::kFontFile;
        secondaryFont = Application::kFontFile;
        savedKeyboard = keyboardAvailable;
        keyboardAvailable = true;
        resetCurrentPlayer();
        // Both tables are emptied first, so the window finds just the actions registered here.
        inputActionNames().clear();
        inputActions().clear();
        registerGameInputActions();
    }

    void TearDown() override
    {
        // The base teardown and the flush come before the fonts and actions change back, so
        // released objects are gone by then.
        GameContentGLTest::TearDown();
        flushReleasedObjects();
        inputActionNames().clear();
        inputActions().clear();
        keyboardAvailable = savedKeyboard;
        defaultFont = savedFonts[0];
        secondaryFont = savedFonts[1];
        resetCurrentPlayer();
    }

    std::vector<std::string> savedFonts;
    bool savedKeyboard = false;
};

TEST_F(OptionsWindowGLTest, TheInGameWindowShowsItsControlRows)
{
    fill(kBackdrop, 0.0f, 0.0f, 480.0f, 320.0f);
    auto* window = new OptionsWindow(false);
    layer->addWindow(window);
    window->show(false, -1);
    // The game's window animation centres it; without it the test does.
    window->setPosition((kWidth - window->width) / 2.0f, (kHeight - window->height) / 2.0f, 0.0f);
    frames(60);
    drawFrame();
    const Picture picture = readPicture(kWidth, kHeight);
    const std::string folder = std::string(CV_TEST_PICTURE_DIR) + "/";
    // With an error code the call does not throw; a folder that could not be made shows up as a
    // failed save below.
    std::error_code folderError;
    std::filesystem::create_directories(folder, folderError);
    EXPECT_TRUE(saveScreenshotPng(folder + "options-window.png", picture.rgba.data(), picture.width, picture.height));

    ASSERT_TRUE(window->isOpen());
    // A missing row makes at() throw, which fails the test before the pointer is used.
    LabelToggle* inverse = window->list->toggleButtons.at("Inverse X");
    const Vec2 middle = inverse->localToGlobal2D(true, inverse->width / 2.0f, inverse->height / 2.0f);
    // 240 is half of the 480 units the backdrop fill spans.
    EXPECT_GT(middle.x, 240.0f) << "controls sit right of the centre";
    EXPECT_NE(picture.at(static_cast<int>(middle.x), static_cast<int>(middle.y)), rgb(kBackdrop));
    // Outside the window the backdrop shows (darkened by the modal backdrop at most).
    EXPECT_NE(picture.at(5, 5), picture.at(static_cast<int>(middle.x), static_cast<int>(middle.y)));
    layer->removeAndReleaseWindow(window);
}

}  // namespace
