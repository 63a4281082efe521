// The map vote drawn headless from the game's own interface atlas with two
// players of a match: Ash's proposal (a terrain) and Bryn's (a shared
// fortress, ready), written as menu-pictures/map-vote.png for a person to
// look at, and checked where the rows must show.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/app/MapVoteItem.h"
#include "game/app/MapVoteScreen.h"
#include "game/app/PlayerVoteItem.h"
#include "game/app/PlayerVoteScreen.h"
#include "tests/game/windows/GameContentGLTest.h"
#include "tests/game/world/VotingDeviceSupport.h"
#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/TextField.h"

namespace {

constexpr int32_t kBackdrop = 0x4a6a88;

class VoteScreensGLTest : public GameContentGLTest {
protected:
    // Draws the layer after two frames and writes it under menu-pictures/.
    Picture drawAndSave(const std::string& fileName)
    {
        frames(2);
        drawFrame();
        Picture picture = readPicture(kWidth, kHeight);
        const std::string folder = CV_MENU_PICTURES_DIR;
        std::error_code folderError;
        std::filesystem::create_directories(folder, folderError);
        EXPECT_TRUE(saveScreenshotPng(folder + fileName, picture.rgba.data(), picture.width, picture.height));
        return picture;
    }
};

TEST_F(VoteScreensGLTest, TheMapVoteShowsEveryPlayersRowWithItsChoice)
{
    VotingMatch match;
    match.start(GameModeCoOp, 5);
    VotingMatch::readyWithMap(match.bryn, "keep7", "Bryn's Keep");
    match.exchange();

    auto scope = match.ash.activate();
    fill(kBackdrop, 0.0f, 0.0f, 480.0f, 320.0f);
    gameState.chosenTerrainType = 1;
    auto* screen = new MapVoteScreen();
    screen->setPosition(10.0f, 20.0f, 0.0f);
    layer->addChild(screen);
    screen->onEnter();
    screen->finishVoting();
    EXPECT_EQ(screen->getCountdown(), 30.0f) << "Bryn is ready";
    ASSERT_EQ(screen->getRows().size(), 2u);
    const Picture picture = drawAndSave("map-vote.png");

    auto at = [&](DisplayObject* node, float x, float y) {
        Vec2 point = node->localToGlobal2D(false, x, y);
        return picture.at(static_cast<int>(point.x), static_cast<int>(point.y));
    };
    MapVoteItem* local = screen->getRows()[0];
    MapVoteItem* theirs = screen->getRows()[1];
    // Without a downloaded image a preview is plain black.
    EXPECT_EQ(at(local->getPreview(), 20.0f, 20.0f), rgb(0x000000));
    EXPECT_EQ(at(theirs->getPreview(), 20.0f, 20.0f), rgb(0x000000));
    // The rows' half-black background dims what lies under them.
    const std::vector<uint8_t> row = at(local, 150.0f, 6.0f);
    const std::vector<uint8_t> backdrop = rgb(kBackdrop);
    EXPECT_LT(row[2], backdrop[2]);
    EXPECT_GT(row[2], 0);
    EXPECT_EQ(theirs->getLabel()->getText(), "Bryn - L.1\nBryn's Keep\nReady!");
    EXPECT_EQ(local->getLabel()->getText(), "You - L.1\n     Jungle");
    screen->release(1);
    flushReleasedObjects();
}

// The options vote of an arena match: Ash's choosers can be opened, Bryn's
// (ready) only show his votes; menu-pictures/options-vote.png.
TEST_F(VoteScreensGLTest, TheOptionsVoteShowsEachPlayersChoosers)
{
    VotingMatch match;
    match.start(GameModeArena, 5);
    {
        auto scope = match.bryn.activate();
        PlayerRecord* own = getPlayerRecord(-1);
        own->optionVotes[0] = 203;
        own->optionVotes[1] = 1;
        setPlayerValue(getNetworkLocalPlayerNumber(), "options", 1);
        sendGameMessage(TurnMessageOptionsReady, true);
    }
    match.exchange();

    auto scope = match.ash.activate();
    fill(kBackdrop, 0.0f, 0.0f, 480.0f, 320.0f);
    auto* screen = new PlayerVoteScreen();
    screen->setPosition(10.0f, 20.0f, 0.0f);
    layer->addChild(screen);
    screen->onEnter();
    ASSERT_EQ(screen->getRows().size(), 2u);
    const Picture picture = drawAndSave("options-vote.png");

    PlayerVoteItem* theirs = screen->findVoteItem(1);
    EXPECT_EQ(theirs->getLabel()->getText(), "Bryn - Ready!");
    EXPECT_EQ(theirs->getChoiceValue(1), 203) << "Bryn's chooser follows his announced vote";
    EXPECT_EQ(theirs->getChoiceValue(2), 1);
    // The rows' half-black background dims what lies under them.
    Vec2 point = theirs->localToGlobal2D(false, 300.0f, theirs->height - 4.0f);
    const std::vector<uint8_t> row = picture.at(static_cast<int>(point.x), static_cast<int>(point.y));
    EXPECT_LT(row[2], rgb(kBackdrop)[2]);
    screen->release(1);
    flushReleasedObjects();
}

}  // namespace
