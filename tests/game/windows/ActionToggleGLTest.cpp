// A row of action-bar slots drawn headless from the game's own interface
// atlas, written as a picture a person can look at and checked where the
// slot parts must show.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/app/ApplicationContent.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "game/windows/BuildableActionToggle.h"
#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "tests/game/windows/CatalogueGLTest.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureFrame.h"
#include "velmar/engine/scene/Sprite.h"

namespace {

constexpr int32_t kBackdrop = 0x203040;
constexpr int32_t kConcrete = 35;
constexpr int32_t kPistol = 200;
constexpr int32_t kShotgun = 203;
constexpr float kScale = 2.0f;
constexpr float kRowY = 120.0f;

class ActionToggleGLTest : public CatalogueGLTest {
protected:
    ActionToggleGLTest() : CatalogueGLTest({kConcrete, kPistol, kShotgun}) {}

    void TearDown() override
    {
        endPlacingObject();
        CatalogueGLTest::TearDown();
        TurnClock::get().reset();
    }

    BuildableActionToggle* slot(int32_t number, int32_t column)
    {
        auto* toggle = new BuildableActionToggle();
        toggle->slotNumber = number;
        toggle->setScale(kScale, kScale, 1.0f);
        toggle->setPosition(60.0f + static_cast<float>(column) * 96.0f, kRowY, 0.0f);
        layer->addChild(toggle);
        return toggle;
    }

    // A point of the slot in its own units, on the screen.
    static std::vector<uint8_t> at(const Picture& picture, const BuildableActionToggle* s, float x, float y)
    {
        return picture.at(static_cast<int>(s->x + x * kScale), static_cast<int>(s->y + y * kScale));
    }

};

TEST_F(ActionToggleGLTest, ARowOfSlotsShowsIconsBarsHighlightAndThePlacingArrow)
{
    fill(kBackdrop, 0.0f, 0.0f, 480.0f, 320.0f);

    // A selected block, a shotgun with half its clip, a pistol reloading, an empty slot waiting for an entry.
    BuildableActionToggle* block = slot(0, 0);
    block->setObject(getBuildableObject(kConcrete, 0));
    block->setSelected(true);

    BuildableObject* shotgun = getBuildableObject(kShotgun, 0);
    shotgun->weapon->groupSize = 8.0f;
    shotgun->weapon->groupUses = 4;
    shotgun->weapon->uses = 40;
    BuildableActionToggle* clip = slot(5, 1);
    clip->setObject(shotgun);

    BuildableObject* pistol = getBuildableObject(kPistol, 0);
    pistol->weapon->groupSize = 10.0f;
    pistol->weapon->groupUses = 2;
    pistol->weapon->uses = 40;
    pistol->weapon->reloadDuration = 2.0f;
    pistol->weapon->reload(false);
    TurnClock::get().advanceSeconds(0.5f);
    BuildableActionToggle* reloading = slot(6, 2);
    reloading->setObject(pistol);

    BuildableActionToggle* waiting = slot(7, 3);
    waiting->setPlacingMode(1);
    beginPlacingObject(pistol);

    frames(40);
    for (BuildableActionToggle* s : {block, clip, reloading, waiting})
        s->update();
    drawFrame();
    const Picture picture = readPicture(kWidth, kHeight);
    std::error_code folderError;
    std::filesystem::create_directories(CV_TEST_OUTPUT_DIR, folderError);
    EXPECT_TRUE(saveScreenshotPng(std::string(CV_TEST_OUTPUT_DIR) + "action_slots.png", picture.rgba.data(),
                                  picture.width, picture.height));

    const std::vector<uint8_t> backdrop = rgb(kBackdrop);
    // The use bars: 2 units high, 4 units past the slot's height.
    const float barY = 37.0f + 5.0f;
    EXPECT_EQ(at(picture, clip, 9.0f, barY), rgb(0x99FF66)) << "uses left in the clip";
    EXPECT_EQ(at(picture, clip, 27.0f, barY), backdrop) << "half the clip is spent";
    EXPECT_EQ(at(picture, reloading, 4.0f, barY), rgb(0xCC1100)) << "a quarter reloaded";
    EXPECT_EQ(at(picture, reloading, 18.0f, barY), backdrop);
    EXPECT_EQ(at(picture, block, 18.0f, barY), backdrop) << "a block shows no bar";
    EXPECT_EQ(at(picture, waiting, 18.0f, barY), backdrop) << "nor does an empty slot";

    // The highlight frame shows around the selected slot only.
    EXPECT_NE(at(picture, block, -1.0f, 18.0f), backdrop);
    EXPECT_EQ(at(picture, clip, -1.0f, 18.0f), backdrop);
    // Icons sit on the slot background; the empty slot shows the background alone
    // except where the arrow dropped in over it.
    EXPECT_NE(at(picture, block, 18.0f, 18.0f), at(picture, waiting, 10.0f, 10.0f));
    EXPECT_NE(at(picture, waiting, 18.0f, 20.0f), at(picture, waiting, 6.0f, 6.0f)) << "the arrow over the waiting slot";
    EXPECT_EQ(at(picture, clip, 18.0f, 37.0f + 30.0f), backdrop) << "no discard button outside the arena";
}

}  // namespace
