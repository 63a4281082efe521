// The game-over window of a lost survival game on a shared fortress, drawn
// headless from the game's own atlas and fonts once its numbers have counted
// up and the rating panel has come in: the picture lands in
// <build>/window-pictures/game-over.png for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/app/ApplicationContent.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/windows/GameOverWindow.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/LoadGame.h"
#include "tests/game/windows/GameContentGLTest.h"
#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/LabelBox.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/services/INetworking.h"
#include "velmar/services/ServiceSettings.h"
#include "../../velmar/services/FakeNetworking.h"

namespace {

// The channels are 32, 48 and 64, far below the 200 that hasBrightPixel asks for, so bare backdrop
// can't pass as white text.
constexpr int32_t kBackdrop = 0x203040;

// Answers the fortress's "get" at once with its listing.
class ListingNetworking : public FakeNetworking {
public:
    // The answers of the service's next tick.
    size_t answerListings()
    {
        // The count goes back to the test, which can then insist that opening the window sent
        // exactly one request.
        const std::vector<NetworkingRequest*> taken = collect();
        for (NetworkingRequest* request : taken)
            answer(request, NetworkingRequest::kFinishedEvent,
                   R"({"success":1,"games":[{"version":6,"mode":0,"key":"k5","ratings":3,"upRatings":2}]})");
        return taken.size();
    }
};

class EndGameWindowsGLTest : public GameContentGLTest {
protected:
    // Game state and networking must be in place before the window opens, since it reads its
    // numbers and sends its request on opening.
    void SetUp() override
    {
        GameContentGLTest::SetUp();
        // A fatal assertion in the base only leaves the base's own function, so this one has to
        // stop by itself.
        if (HasFatalFailure())
            return;
        preload("ui_window_bg_grid_tiled.png");
        setNetworking(&net);
        setServiceSettingOverride("contentServer", "http://127.0.0.1:9/share/");

        gameState = GameStateRecord{};
        gameState.gameMode = GameModeSurvival;
        difficulty = DifficultyNormal;
        currentSaveId = "7";
        currentLevel = 12;
        // 1325 s is 22 x 60 + 5, which the clock row must print as 22:05, without an hours part.
        battleTime = 1325.0f;
        totalKills = 214;
        blocksBuilt = 380;
        totalBlocksLost = 57;
        getGameRewards().clear();
        getGameRewards().add("rare_green", 3);
        // A non-empty key makes the window ask for the fortress's listing. It matches the key in
        // the canned answer.
        playedSharedFortressKey = "k5";
    }

    // The global networking pointer is dropped first because net dies with the fixture. Pending
    // scheduled calls are cancelled before the base takes its content down, and released objects
    // are flushed last.
    void TearDown() override
    {
        setNetworking(nullptr);
        clearServiceSettingOverride("contentServer");
        cancelAllScheduledCalls(nullptr);
        playedSharedFortressKey.clear();
        currentSaveId.clear();
        getGameRewards().clear();
        gameState = GameStateRecord{};
        GameContentGLTest::TearDown();
        clearCurrencies();
        flushReleasedObjects();
    }

    // Whether any pixel of the rectangle (window units, y up) is near white.
    static bool hasBrightPixel(const Picture& picture, DisplayObject* node, float w, float h)
    {
        // The node's origin is the rectangle's lower left corner. Its global position is used
        // directly as pixel coordinates, so one window unit has to be one pixel.
        const Vec3 origin = node->localToGlobal(Vec3{0.0f, 0.0f, 0.0f}, true);
        for (int y = static_cast<int>(origin.y); y < static_cast<int>(origin.y + h); ++y)
            for (int x = static_cast<int>(origin.x); x < static_cast<int>(origin.x + w); ++x) {
                const std::vector<uint8_t> p = picture.at(x, y);
                // Three channels above 200 are required together, so a strongly coloured pixel
                // such as pure yellow doesn't count as white.
                if (p[0] > 200 && p[1] > 200 && p[2] > 200)
                    return true;
            }
        return false;
    }

    ListingNetworking net;
};

TEST_F(EndGameWindowsGLTest, TheGameOverWindowShowsItsCountedRowsButtonsAndRatingPanel)
{
    fill(kBackdrop, 0.0f, 0.0f, 480.0f, 320.0f);
    auto* window = new GameOverWindow();
    layer->addWindow(window);
    window->show(false, -1);
    window->setPosition((480.0f - window->width) * 0.5f, (320.0f - window->height) * 0.5f, 0.0f);
    // The answer has to arrive before the frames run, or the rating panel would have no time to
    // come in.
    ASSERT_EQ(net.answerListings(), 1u);
    // 180 frames are 3 s. Five rows plus one reward row need about 0.2 s for the reveal and (6 +
    // 3) x 0.2 s for counting, 2 s together.
    frames(180);
    ASSERT_EQ(window->getStage(), 2);
    ASSERT_EQ(window->getRatingPanel()->alpha, 1.0f);
    ASSERT_EQ(window->getValueBoxes().at(1)->getTextField()->getText(), "22:05");
    drawFrame();
    const Picture picture = readPicture(kWidth, kHeight);
    const std::string folder = CV_TEST_PICTURE_DIR;
    // With an error code the call reports failure instead of throwing. A folder that couldn't be
    // made then shows up as a failed save below.
    std::error_code folderError;
    std::filesystem::create_directories(folder, folderError);
    EXPECT_TRUE(saveScreenshotPng(folder + "/game-over.png", picture.rgba.data(), picture.width, picture.height));

    const std::vector<uint8_t> backdrop = rgb(kBackdrop);
    EXPECT_EQ(picture.at(10, 10), backdrop) << "outside the window";
    EXPECT_NE(picture.at(240, 160), backdrop) << "the window's background";
    Sprite* panel = window->getButtonPanel();
    // The sample sits at the panel's horizontal middle, 3 units above its bottom edge.
    const Vec3 p = panel->localToGlobal(Vec3{panel->width * 0.5f, 3.0f, 0.0f}, true);
    EXPECT_NE(picture.at(static_cast<int>(p.x), static_cast<int>(p.y)), picture.at(240, 160)) << "the button panel";
    // The rating panel straddles the window's top edge.
    Sprite* rating = window->getRatingPanel();
    const Vec3 r = rating->localToGlobal(Vec3{8.0f, rating->height - 4.0f, 0.0f}, true);
    // The sampled point must lie above the window. Otherwise the window's own background would
    // differ from the backdrop and the next check would pass without a rating panel.
    ASSERT_GT(r.y, window->y + window->height);
    EXPECT_NE(picture.at(static_cast<int>(r.x), static_cast<int>(r.y)), backdrop) << "the rating panel above the window";
    // The title, a label and a counted value are drawn in white.
    EXPECT_TRUE(hasBrightPixel(picture, window->getLabelFields().at(0), 60.0f, 12.0f)) << "Level:";
    // Box 2 belongs to the third row, the enemies killed, after the level and the time.
    EXPECT_TRUE(hasBrightPixel(picture, window->getValueBoxes().at(2), 70.0f, 17.5f)) << "214";
}

}  // namespace
