// The standard options list drawn headless, written as a picture a person can
// look at and checked where rows and their controls must show.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/app/Application.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/GameOptionsList.h"
#include "tests/game/windows/GameFontsGLTest.h"
#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/graphics/GraphicsOption.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Slider.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/profile/InputActions.h"

namespace {

constexpr int32_t kBackdrop = 0x203040;

// Passes true to the base so that a keyboard counts as present and the action list starts empty;
// the single binding added below is then the only one to list.
class GameOptionsListGLTest : public GameFontsGLTest {
protected:
    GameOptionsListGLTest() : GameFontsGLTest(true) {}

    void SetUp() override
    {
        GameFontsGLTest::SetUp();
        if (HasFatalFailure())
            return;
        // Has to follow the base SetUp, which clears both the actions and their names. The binding
        // and its name are stored apart, so both are filled in.
        getInputAction("jump").key = kKeySpace;
        inputActionNames().push_back("jump");
    }
};

TEST_F(GameOptionsListGLTest, TheStandardSectionsShowTheirRowsAndControls)
{
    fill(kBackdrop, 0.0f, 0.0f, 480.0f, 320.0f);
    // The option may be absent, and its row is made visible only where it exists.
    if (GraphicsOption* option = graphics->getOption(kVertexLightOptionKey))
        option->visible = true;
    profileSettings().musicEnabled = 0;

    auto* list = new GameOptionsList(0, 300.0f, 300.0f);
    list->setPosition(90.0f, 10.0f, 0.0f);
    list->buildAllSections();
    // The row gets the address of the profile's field, so the profile must outlive the list.
    // Values run from 0.2 to 2.0.
    list->addFloatSliderRow("Look Sensitivity", "", "", &currentPlayerProfile().screenRotationSpeed, false, 0.2f, 2.0f);
    layer->addChild(list);
    // Back to the top before the frames run, so that the first rows are in view in the picture.
    list->scrollTo(0.0f, 0.0f, 0.0f);
    frames(30);
    drawFrame();
    const Picture picture = readPicture(kWidth, kHeight);
    const std::string folder = std::string(CV_TEST_PICTURE_DIR) + "/";
    std::error_code folderError;
    std::filesystem::create_directories(folder, folderError);
    EXPECT_TRUE(saveScreenshotPng(folder + "options-list.png", picture.rgba.data(), picture.width, picture.height));

    EXPECT_EQ(list->sectionNames, (std::vector<std::string>{"App", "Controls", "Other"}));
    // The "Sound" control: a grey box right of the list's centre on the backdrop.
    LabelToggle* sound = list->toggleButtons.at("Sound");
    // The control's middle is turned into screen coordinates, which serve directly as pixel
    // positions because the picture is read at the screen's own size.
    const Vec2 middle = sound->localToGlobal2D(true, sound->width / 2.0f, sound->height / 2.0f);
    const float x = middle.x;
    const float y = middle.y;
    // The screen is 480 wide, so its centre is at 240; the list, from 90 to 390, shares that
    // centre.
    EXPECT_GT(x, 240.0f) << "controls sit right of the centre";
    const std::vector<uint8_t> box = picture.at(static_cast<int>(x), static_cast<int>(y));
    EXPECT_NE(box, rgb(kBackdrop)) << "the control's box shows over the backdrop";
    // Left of the centre, on the label's side, no box is drawn.
    const std::vector<uint8_t> gap = picture.at(static_cast<int>(x) - 60, static_cast<int>(y));
    EXPECT_EQ(gap, rgb(kBackdrop));
}

}  // namespace
