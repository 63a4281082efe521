// Catalogue tiles, the info window and the difficulty window drawn headless
// from the game's own interface atlas, written as pictures a person can look
// at and checked where their parts must show.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/app/ApplicationContent.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "velmar/profile/Currencies.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/BuildableObjectInfoWindow.h"
#include "game/windows/BuildableObjectListItem.h"
#include "game/windows/CurrencyLabels.h"
#include "game/windows/DifficultyWindow.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "tests/game/windows/CurrencyWindowGLTest.h"
#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "velmar/engine/ui/DropDown.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/ScrollPane.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureFrame.h"

namespace {

constexpr int32_t kBackdrop = 0x203040;
constexpr int32_t kConcrete = 35;
constexpr int32_t kPistol = 200;
constexpr int32_t kShotgun = 203;

// Passes the three entries whose icon textures must be loaded before any tile or window is drawn.
// The game state and difficulty are globals, so they are set after the base SetUp and put back to
// their defaults after each test.
class CatalogueWindowsGLTest : public CurrencyWindowGLTest {
protected:
    CatalogueWindowsGLTest() : CurrencyWindowGLTest({kConcrete, kPistol, kShotgun}) {}

    void SetUp() override
    {
        CurrencyWindowGLTest::SetUp();
        if (HasFatalFailure())
            return;
        gameState = GameStateRecord();
        gameState.gameMode = GameModeSurvival;
        gameState.baseLevel = 1;
    }

    void TearDown() override
    {
        CurrencyWindowGLTest::TearDown();
        gameState = GameStateRecord();
        difficulty = DifficultyNormal;
    }

    // The coordinates count from the node's own origin with y going up, so (5, 5) is near the
    // bottom-left corner of a tile wherever it stands on the screen.
    static std::vector<uint8_t> at(const Picture& picture, DisplayObject* node, float x, float y)
    {
        return pixelUnder(picture, node, x, y);
    }
};

// Draws three tiles side by side, each in a different state, and compares single pixels where the
// states must differ. The entries are adjusted before the tiles are made from them.
TEST_F(CatalogueWindowsGLTest, ARowOfTilesShowsUsableLockedToBuyAndWaitingEntries)
{
    fill(kBackdrop, 0.0f, 0.0f, 480.0f, 320.0f);
    BuildableObject* concrete = getBuildableObject(kConcrete, 0);
    BuildableObject* pistol = getBuildableObject(kPistol, 0);
    BuildableObject* shotgun = getBuildableObject(kShotgun, 0);
    concrete->requiredCharacterLevel = 0;
    concrete->requiredBaseLevel = 0;
    // The level is set above what the player has, while the shotgun below has no level demand and
    // is merely unavailable, so the two marked tiles get their marks for different reasons.
    pistol->requiredCharacterLevel = 9;  // locked by the character level
    shotgun->available = false;          // to buy for the battle
    shotgun->requiredCharacterLevel = 0;
    std::vector<BuildableObjectListItem*> tiles;
    float x = 40.0f;
    for (BuildableObject* entry : {concrete, pistol, shotgun}) {
        auto* tile = new BuildableObjectListItem(entry);
        tile->setScale(2.0f, 2.0f, 1.0f);
        tile->setPosition(x, 120.0f, 0.0f);
        layer->addChild(tile);
        tiles.push_back(tile);
        x += 140.0f;
    }
    tiles[0]->setHighlighted(true);
    frames(10);
    const Picture picture = drawAndSave("catalogue-tiles.png");

    const std::vector<uint8_t> backdrop = rgb(kBackdrop);
    // The highlighted usable tile's border is light; a dimmed tile's border is dark blue.
    const std::vector<uint8_t> lit = at(picture, tiles[0], 0.5f, 30.0f);
    // The expected border colour has a red part of 0xDF = 223, well above the limit of 200.
    EXPECT_GT(lit[0], 200) << "0xDFF3FF around the highlighted tile";
    const std::vector<uint8_t> dim = at(picture, tiles[1], 0.5f, 30.0f);
    EXPECT_LT(dim[0], 120);
    // The backdrop's red part is 0x20 = 32 and would pass the limit of 120 as well, so this check
    // makes sure that a border was drawn at all.
    EXPECT_NE(dim, backdrop);
    // The marks sit in the top-right corner of the locked and the to-buy tiles.
    ASSERT_NE(tiles[1]->lockIcon, nullptr);
    ASSERT_NE(tiles[2]->lockIcon, nullptr);
    Sprite* lock = tiles[1]->lockIcon;
    // Compares the middle of the mark with another spot on the same tile; equal colours would mean
    // that the mark does not show.
    EXPECT_NE(at(picture, lock, lock->width * 0.5f, lock->height * 0.5f), at(picture, tiles[1], 30.0f, 30.0f));
    // The "?" button's dark square in the bottom-left corner of each tile.
    const std::vector<uint8_t> question = at(picture, tiles[0], 5.0f, 5.0f);
    EXPECT_LT(question[0], 80);
}

// Opens the two windows one after the other on the same layer, hiding the first before the second
// is made so that it does not cover the later picture.
TEST_F(CatalogueWindowsGLTest, TheInfoWindowAndTheDifficultyWindowShowTheirParts)
{
    fill(kBackdrop, 0.0f, 0.0f, 480.0f, 320.0f);
    BuildableObject* concrete = getBuildableObject(kConcrete, 0);
    // Being unavailable is what brings up the cost row and the lock. The character level is set to
    // 0 so that no level demand gets mixed in.
    concrete->available = false;
    concrete->requiredCharacterLevel = 0;
    auto* info = new BuildableObjectInfoWindow();
    layer->addWindow(info);
    info->setObject(concrete);
    info->show(true, -1);
    // Time for the opening animation to finish; pixels and positions are read only once the window
    // reports that it is open.
    frames(90);
    ASSERT_TRUE(info->isOpen());
    Picture picture = drawAndSave("object-info-window.png");
    const std::vector<uint8_t> backdrop = rgb(kBackdrop);
    // The grid inside the window and the lock over the icon box.
    EXPECT_NE(at(picture, info, 20.0f, 20.0f), backdrop);
    EXPECT_NE(at(picture, info->iconBox, 25.0f, 25.0f), at(picture, info->header, 130.0f, 45.0f));
    EXPECT_EQ(info->costRow->alpha, 1.0f);
    const std::vector<TextField*> amounts = amountLabelFields(info->costRow);
    // Fatal on purpose: the lines below index the first two amounts and must not run on a shorter
    // list.
    ASSERT_EQ(amounts.size(), 3u) << "gold, minerals and wood";
    // One row under the separator, above the description.
    EXPECT_LT(amounts[0]->getParent()->x, amounts[1]->getParent()->x);
    EXPECT_EQ(amounts[0]->getParent()->y, amounts[1]->getParent()->y);
    // With y going up, a part whose top edge is less than another's y lies below it. From the top
    // the order is separator, cost row, description.
    EXPECT_LT(info->costRow->y + info->costRow->height, info->separator->y);
    EXPECT_LT(info->descriptionText->y + info->descriptionText->getTextHeight(), info->costRow->y);
    info->hide(false);
    frames(2);

    // Recorded before the window is built, together with the matching difficulty, because the
    // start levels on offer depend on the best level reached: 120 allows level 1 and the multiples
    // of 25 up to 100.
    recordBestLevel(GameModeSurvival, DifficultyEasier, 120);
    difficulty = DifficultyEasier;
    auto* choice = new DifficultyWindow();
    layer->addWindow(choice);
    choice->show(true, -1);
    frames(90);
    ASSERT_TRUE(choice->isOpen());
    ASSERT_NE(choice->startLevel, nullptr);
    EXPECT_EQ(choice->startLevel->getItemCount(), 5) << "1, 25, 50, 75, 100";
    picture = drawAndSave("difficulty-window.png");
    EXPECT_NE(at(picture, choice->startButton, 6.0f, choice->startButton->height * 0.5f), backdrop);
    // The easier button is compared with the window's own ground near its corner, not with the
    // backdrop, since the window alone would already differ from that.
    EXPECT_NE(at(picture, choice->easierButton, 6.0f, choice->easierButton->height * 0.5f),
              at(picture, choice, 6.0f, 6.0f));
}

}  // namespace
