// The game's help window and an in-game tutorial prompt drawn headless with
// the game's content, written as pictures a person can look at and checked
// where the link button, the page text and the prompt must show.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/app/Application.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/TutorialContent.h"
#include "game/windows/TutorialWindowKD.h"
#include "tests/game/windows/GameContentGLTest.h"
#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/ScrollPane.h"
#include "velmar/engine/ui/TextField.h"

namespace {

// Each test puts something on a layer, runs enough frames for it to appear, then draws once and
// reads the pixels back. The picture is saved for a person to look at, and the same pixels are
// sampled at points given in a node's own units and compared with the backdrop colour. Other
// checks read the nodes' text and positions directly. The fixture points the global fonts and
// layer2D at test values before the window is built, because drawing and clipping depend on them.
constexpr int32_t kBackdrop = 0x203040;

class TutorialWindowsGLTest : public GameContentGLTest {
protected:
    void SetUp() override
    {
        GameContentGLTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so without this check the
        // lines below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        savedFonts = {defaultFont, secondaryFont};
        defaultFont = Application::kFontFile;
        secondaryFont = Application::kFontFile;
        // Seen marks belong to the current player, so a fresh one lets showTutorialOnce(4) below
        // count as the first time.
        resetCurrentPlayer();
        // Panes clip only on the screen's own layers.
        savedLayer2D = layer2D;
        layer2D = layer;
        window = new TutorialWindowKD();
        layer->addWindow(window);
        registerTutorialContent();
    }
    void TearDown() override
    {
        GameContentGLTest::TearDown();
        layer2D = savedLayer2D;
        defaultFont = savedFonts[0];
        secondaryFont = savedFonts[1];
        resetCurrentPlayer();
    }
    // Uses EXPECT because gtest's fatal assertions cannot be used in a function that returns a
    // value.
    Picture draw(const std::string& file)
    {
        drawFrame();
        Picture picture = readPicture(kWidth, kHeight);
        const std::string folder = std::string(CV_TEST_PICTURE_DIR) + "/";
        // With an error code, create_directories does not throw. A folder that already exists is
        // no error, and a real failure surfaces in the save check below.
        std::error_code folderError;
        std::filesystem::create_directories(folder, folderError);
        EXPECT_TRUE(saveScreenshotPng(folder + file, picture.rgba.data(), picture.width, picture.height));
        return picture;
    }
    // The drawn colour at a point of a node, in its own units.
    static std::vector<uint8_t> colourAt(const Picture& picture, DisplayObject* node, float x, float y)
    {
        const Vec2 at = node->localToGlobal2D(true, x, y);
        return picture.at(static_cast<int>(at.x), static_cast<int>(at.y));
    }

    std::vector<std::string> savedFonts;
    Layer2D* savedLayer2D = nullptr;
    TutorialWindowKD* window = nullptr;
};

TEST_F(TutorialWindowsGLTest, TheHelpWindowShowsTheLinkTheTopicsAndTheRequestedPage)
{
    fill(kBackdrop, 0.0f, 0.0f, 480.0f, 320.0f);
    window->setPosition((kWidth - window->width) * 0.5f, (kHeight - window->height) * 0.5f, 0.0f);
    layer->openWindow(window, -1, false);
    frames(2);
    // The qualified name bypasses the window's own override and goes straight to the list's page
    // view.
    window->TutorialListWindow::presentTutorial(8);  // "Powering Blocks", inside Gameplay
    frames(40);
    const Picture picture = draw("help.png");

    LabelButton* wiki = window->getWikiButton();
    const std::vector<uint8_t> accent = colourAt(picture, wiki, 6.0f, wiki->height / 2.0f);
    // Red must exceed blue. The backdrop has red 0x20 and blue 0x40, so an undrawn link fails
    // this.
    EXPECT_GT(accent[0], accent[2]) << "the wiki link is drawn in the accent gold";
    EXPECT_NE(accent, rgb(kBackdrop));

    DisplayObject* anchor = window->getAnchorTitle();
    ASSERT_NE(anchor, nullptr);
    auto* title = static_cast<TextField*>(anchor);
    EXPECT_EQ(title->getText(), "Powering Blocks");
    EXPECT_GT(title->getTextHeight(), 5.0f) << "the page title is set in a loaded font";
    // The requested page's title is scrolled into the top of the pane.
    const Vec2 titleTop = anchor->localToGlobal2D(true, 0.0f, title->height);
    // Y grows upwards, so a node's top edge is at its height. The title's top may lie 0 to 60
    // units below the pane's.
    const Vec2 paneTop = window->getPagePane()->localToGlobal2D(true, 0.0f, window->getPagePane()->height);
    EXPECT_LT(paneTop.y - titleTop.y, 60.0f);
    EXPECT_GE(paneTop.y - titleTop.y, 0.0f);
}

TEST_F(TutorialWindowsGLTest, AnInGamePromptShowsItsButtonAndTitleAtThePromptPosition)
{
    fill(kBackdrop, 0.0f, 0.0f, 480.0f, 320.0f);
    setTutorialPromptPosition(20.0f, 310.0f, 0.0f);
    ASSERT_TRUE(showTutorialOnce(4, false));
    ASSERT_EQ(window->getPromptButtons().size(), 1u);
    // The prompt starts transparent; these frames let its fade finish before the alpha and the
    // pixels are checked.
    frames(30);
    const Picture picture = draw("tutorial-prompt.png");

    Button* prompt = window->getPromptButtons()[0];
    EXPECT_FLOAT_EQ(prompt->alpha, 1.0f);
    EXPECT_NE(colourAt(picture, prompt, prompt->width / 2.0f, prompt->height / 2.0f), rgb(kBackdrop))
        << "the prompt button is drawn";
    // The title is the prompt's last child.
    auto* label = dynamic_cast<TextField*>(prompt->getChildAt(prompt->getNumChildren() - 1));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), "Building Blocks");
    const Vec2 top = window->getPromptStrip()->localToGlobal2D(true, 0.0f, window->getPromptStrip()->height);
    EXPECT_FLOAT_EQ(top.y, 310.0f) << "the strip hangs from the prompt position";
    EXPECT_FLOAT_EQ(top.x, 20.0f);
}

}  // namespace
