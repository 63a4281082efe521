// The crafting window drawn headless from the game's own interface atlas,
// written as a picture a person can look at and checked where its parts
// must show.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/CraftingModWindow.h"
#include "game/windows/CraftingWindow.h"
#include "tests/game/windows/CurrencyWindowGLTest.h"
#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/ListLabelButton.h"
#include "velmar/engine/ui/ToggleButton.h"
#include "velmar/engine/ui/ToggleManager.h"

namespace {

constexpr int32_t kBackdrop = 0x203040;
constexpr int32_t kPistol = 200;
constexpr int32_t kShotgun = 203;

class CraftingWindowGLTest : public CurrencyWindowGLTest {
protected:
    CraftingWindowGLTest() : CurrencyWindowGLTest({kPistol, kShotgun}) {}

    void SetUp() override
    {
        CurrencyWindowGLTest::SetUp();
        if (HasFatalFailure())
            return;
        setCostOverride(false);
        // The menu's layer is the screen's 2D layer: lists clip only there.
        previousLayer = layer2D;
        layer2D = layer;
    }

    void TearDown() override
    {
        layer2D = previousLayer;
        CurrencyWindowGLTest::TearDown();
    }
    static std::vector<uint8_t> at(const Picture& picture, DisplayObject* node, float x, float y)
    {
        return pixelUnder(picture, node, x, y);
    }

    Layer2D* previousLayer = nullptr;
};

TEST_F(CraftingWindowGLTest, TheWindowShowsTheListTheChosenEntryAndItsSlots)
{
    fill(kBackdrop, 0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight));
    // One locked entry to craft, and the pistol with a mod in one of two slots.
    BuildableObject* shotgun = getBuildableObject(kShotgun, 0);
    shotgun->unlockedByDefault = shotgun->unlocked = false;
    shotgun->craftingCost->add("rare_green", 25);
    BuildableObject* pistol = getBuildableObject(kPistol, 0);
    pistol->requiredCharacterLevel = 0;
    pistol->defaultModificationSlots = pistol->modificationSlots = 2;
    pistol->maxModificationSlots = 3;
    ASSERT_FALSE(pistol->allowedModifications.empty()) << "the pistol takes modifications";
    ASSERT_NE(pistol->installModification(pistol->allowedModifications.front()->modId), nullptr);

    auto* mods = new CraftingModWindow();
    auto* window = new CraftingWindow(mods);
    layer->addWindow(mods);
    layer->addWindow(window);
    ASSERT_NE(window->getRow(kPistol), nullptr);
    ASSERT_NE(window->getRow(kShotgun), nullptr);
    window->getToggleManager()->selectByValue(kPistol, true);
    window->show(true, -1);
    frames(90);
    // The pistol's row at the top of the list, the shotgun's below it.
    window->getObjectList()->scrollToItem(window->getRow(kPistol), 0, 0.0f);
    // The details at their end, where the slots are.
    window->getPane()->scrollToY(window->getPane()->getMaxScrollY(), 0.0f);
    frames(2);
    ASSERT_TRUE(window->isOpen());
    Picture picture = drawAndSave("crafting.png");

    const std::vector<uint8_t> backdrop = rgb(kBackdrop);
    EXPECT_NE(at(picture, window, window->width * 0.5f, 20.0f), backdrop) << "the window covers the middle";
    // The selected row is drawn lighter than the others.
    DisplayObject* selectedRow = window->getRow(kPistol);
    DisplayObject* otherRow = window->getRow(kShotgun);
    EXPECT_GT(at(picture, selectedRow, 100.0f, 15.0f)[2], at(picture, otherRow, 100.0f, 15.0f)[2]);
    // The filled slot is lighter than the empty one below it.
    ListLabelButton* filled = window->getSlotButton(0);
    ListLabelButton* empty = window->getSlotButton(1);
    ASSERT_NE(filled, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_GT(at(picture, filled, filled->width * 0.5f, 3.0f)[2], at(picture, empty, empty->width * 0.5f, 3.0f)[2]);

    // The modification window over it, for the pistol's second slot.
    empty->dispatchEvent(kButtonClick);
    frames(90);
    ASSERT_TRUE(mods->isOpen());
    ASSERT_GT(mods->getModList()->getItemCount(), 1);
    drawAndSave("crafting-mods.png");
}

}  // namespace
