/*
 * Checks the text styles, texture frames, currencies, key badges and loading hints that
 * registration puts into global registries. Interface frames take their places from a text list,
 * and the tests supply a made-up list, the generated one, and empty or shortened ones; problems
 * come back as a list of messages while registration carries on. registerGameContent does all of
 * it in one call and uses the device class to decide on key badges. TearDown clears the styles,
 * currencies, hints and badge template, which several tests need to start without.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/app/ApplicationContent.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrency.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelBox.h"
#include "velmar/engine/ui/LoadingWindow.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/TextStyle.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureFrame.h"
#include "velmar/engine/scene/Sprite.h"

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, which the
// caller reports by name.
std::string readGenerated(const std::string& name)
{
    std::ifstream in(std::string(CV_TEST_RESOURCE_DIR) + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A frame list placing every interface frame at a made-up size, with the
// sizes the two-state layouts are checked against.
std::string fixtureFrameList()
{
    // The comment and grid lines at the top make the parser meet lines that are not frames, and it
    // must accept them without an error.
    std::string list = "# a comment\ngrid block_textures.pvr 128 128 8 64\n";
    int32_t x = 0;
    for (const std::string& name : interfaceAtlasFrameNames()) {
        int w = 26, h = 26;
        if (name == "ui_button") { w = 120; h = 25; }
        if (name == "ui_drop_down_button") { w = 150; h = 50; }
        if (name == "transition_block1") { w = 64; h = 64; }
        if (name == "ui_range_line_gradient") { w = 16; h = 16; }
        list += "frame ui.pvr " + name + " " + std::to_string(x) + " 10 " + std::to_string(w) + " " +
                std::to_string(h) + "\n";
        // Places advance by 30 even after a wider frame, so rectangles may overlap. That does no
        // harm because only the numbers are read back: the first frame has x 0, the second x 30.
        x += 30;
    }
    // Another atlas's frame of the same name is not taken for the interface's.
    list += "frame menu.pvr ui_button 1 1 999 999\n";
    return list;
}

class ContentRegistrationTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        clearCurrencies();
        delete Button::keyIconTemplate;
        // Registration keeps an existing template, so the pointer must be null after the delete or
        // the next test would work with freed memory.
        Button::keyIconTemplate = nullptr;
        textStyleRegistry().clear();
        // The hint test asserts that this list is empty before it registers anything.
        LoadingWindow::hints.clear();
        flushReleasedObjects();
    }
};

TEST_F(ContentRegistrationTest, TextStylesCarryTheirTableValues)
{
    registerGameTextStyles();
    struct Row {
        const char* name;
        const char* font;
        int32_t size, colour, align;
        float verticalExtra, shadowAlpha;
    };
    // A selection of the styles checked value by value; the name list further down covers the full
    // set.
    const Row rows[] = {
        {"headerText", "Zuzirudizuvir.ttf", 6, 0xffffff, 2, 6, 0.2f},
        {"smallHeaderText", "Zuzirudizuvir.ttf", 4, 0xeeeeee, 2, 6, 0.2f},
        {"smallTextNoShadow", "CharriotDeluxe.ttf", 6, 0xdddddd, 2, -2, 0.6f},
        {"tinyTextNoShadow", "CharriotDeluxe.ttf", 5, 0xdddddd, 2, -1, 0.6f},
        {"smallText", "CharriotDeluxe.ttf", 6, 0xdddddd, 2, -2, 0.4f},
        {"microText", "CharriotDeluxe.ttf", 4, 0xdddddd, 2, 0, 0.4f},
        {"tinyTextDark", "CharriotDeluxe.ttf", 5, 0x628094, 2, -1, 0.4f},
        {"smallButtonText", "CharriotDeluxe.ttf", 5, 0xffffff, 6, 0, 0.4f},
        {"mediumButtonText", "CharriotDeluxe.ttf", 6, 0x82BFD8, 6, 8, 0.4f},
        {"bigButtonText", "Zuzirudizuvir.ttf", 5, 0xffffff, 6, 6, 0.4f},
        {"endGameStatLabelTextHighlight", "CharriotDeluxe.ttf", 6, 0xffcc33, 2, 0, 0.4f},
        {"endGameStatValueTextHighlight", "CharriotDeluxe.ttf", 6, 0xffcc33, 3, 0, 0.4f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const TextStyle* s = findTextStyle(r.name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->fontFile, r.font);
        EXPECT_EQ(s->size, r.size);
        EXPECT_EQ(s->colour, r.colour);
        EXPECT_EQ(s->hAlign, r.align);
        // The shadow is off, yet its alpha and offsets are still stored and must match the table.
        EXPECT_FALSE(s->shadow);
        EXPECT_EQ(s->shadowColour, 0);
        // The table's verticalExtra ends up as the line spacing and may be negative, as with -2
        // for smallText.
        EXPECT_FLOAT_EQ(s->lineSpacing, r.verticalExtra);
        EXPECT_FLOAT_EQ(s->letterSpacing, 0.0f);
        EXPECT_FLOAT_EQ(s->shadowAlpha, r.shadowAlpha);
        EXPECT_FLOAT_EQ(s->shadowOffsetX, -1.0f);
        EXPECT_FLOAT_EQ(s->shadowOffsetY, -1.0f);
    }
    const char* all[] = {"headerText", "subheaderText", "smallHeaderText", "smallTextNoShadow", "tinyTextNoShadow",
                         "smallText", "tinyText", "microText", "smallTextDark", "tinyTextDark", "smallButtonText",
                         "tinyButtonText", "mediumButtonText", "bigButtonText", "endGameStatLabelText",
                         "endGameStatValueText", "endGameStatLabelTextHighlight", "endGameStatValueTextHighlight"};
    for (const char* name : all)
        EXPECT_NE(findTextStyle(name), nullptr) << name;
    // The registry starts empty, so an equal count means that no style exists beyond the 18 names
    // above. A new style has to be added to that list.
    EXPECT_EQ(textStyleRegistry().size(), std::size(all));
    // This style belongs to the key badges, which registerGameContent adds for class 2 only.
    EXPECT_EQ(findTextStyle("hotKeys"), nullptr);
}

TEST_F(ContentRegistrationTest, FramesTakeTheirPlacesAndTwoStateLayouts)
{
    EXPECT_TRUE(registerGameTextureFrames(fixtureFrameList()).empty());
    // The same 149 appears in the messages checked by the partial list test, so adding or removing
    // an interface frame means changing both.
    EXPECT_EQ(interfaceAtlasFrameNames().size(), 149u);
    for (const std::string& name : interfaceAtlasFrameNames())
        ASSERT_TRUE(hasTextureFrame(name)) << name;

    TextureFrame* button = findTextureFrame("ui_button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->textureName, "ui.pvr");
    // The list gives 120 by 25 for both states side by side, so one state is 60 wide and keeps the
    // full height.
    EXPECT_EQ(button->width, 60.0f);
    EXPECT_EQ(button->height, 25.0f);
    EXPECT_EQ(button->frameCount, 2);
    EXPECT_EQ(button->frameLayout, 2);
    EXPECT_EQ(button->framesPerRow, 2);
    EXPECT_EQ(button->y, 10);

    TextureFrame* dropDown = findTextureFrame("ui_drop_down_button");
    EXPECT_EQ(dropDown->width, 150.0f);
    // Here the two states are stacked: 150 by 50 in the list becomes two frames of 150 by 25, one
    // per row.
    EXPECT_EQ(dropDown->height, 25.0f);
    EXPECT_EQ(dropDown->frameCount, 2);
    EXPECT_EQ(dropDown->framesPerRow, 1);

    TextureFrame* block = findTextureFrame("transition_block1");
    const int32_t blockX = 30 * 1;  // second in the list
    // One pixel is trimmed from every side: 64 becomes 62 in both directions, x goes from 30 to 31
    // and y from 10 to 11.
    EXPECT_EQ(block->width, 62.0f);
    EXPECT_EQ(block->height, 62.0f);
    EXPECT_EQ(block->x, blockX + 1);
    EXPECT_EQ(block->y, 11);

    TextureFrame* gradient = findTextureFrame("ui_range_line_gradient");
    // Only the width is reduced, from 16 to 12; the height stays as listed.
    EXPECT_EQ(gradient->width, 12.0f);
    EXPECT_EQ(gradient->height, 16.0f);

    // Fixed places of the menu atlas; its button is two-state too.
    TextureFrame* menuButton = findTextureFrame("menu_button");
    EXPECT_EQ(menuButton->textureName, "menu.pvr");
    EXPECT_EQ(menuButton->width, 88.0f);
    EXPECT_EQ(menuButton->x, 318);
    EXPECT_EQ(menuButton->y, 2);
    EXPECT_EQ(menuButton->frameCount, 2);
    TextureFrame* map = findTextureFrame("world_map_pixelated");
    EXPECT_EQ(map->width, 256.0f);
    EXPECT_EQ(map->x, 2);
    EXPECT_EQ(map->y, 197);

    struct Face {
        const char* name;
        const char* texture;
        int32_t x, y;
    };
    // Block faces lie eight to a row in cells of 128, so face 9 is column 1, row 1 at 128, 128 and
    // face 63 is column 7, row 7 at 896, 896. Plant faces lie four to a row, which puts face 15 in
    // column 3, row 3 at 384, 384.
    const Face faces[] = {
        {"block_face0", "block_textures.pvr", 0, 0},
        {"block_face9", "block_textures.pvr", 128, 128},
        {"block_face63", "block_textures.pvr", 896, 896},
        {"block_plant_face5", "block_plant_textures.pvr", 128, 128},
        {"block_plant_face15", "block_plant_textures.pvr", 384, 384},
    };
    for (const Face& f : faces) {
        SCOPED_TRACE(f.name);
        TextureFrame* frame = findTextureFrame(f.name);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->textureName, f.texture);
        EXPECT_EQ(frame->width, 128.0f);
        EXPECT_EQ(frame->height, 128.0f);
        EXPECT_EQ(frame->x, f.x);
        EXPECT_EQ(frame->y, f.y);
    }
    // Numbering starts at 0, so 63 and 15 are the last valid faces and the next number of each
    // must not exist.
    EXPECT_FALSE(hasTextureFrame("block_face64"));
    EXPECT_FALSE(hasTextureFrame("block_plant_face16"));
}

TEST_F(ContentRegistrationTest, TheGeneratedFrameListPlacesEveryInterfaceFrame)
{
    const std::string list = readGenerated(kAtlasFrameList);
    // Stops here with the file's name when the list is absent, instead of failing once for each
    // interface frame.
    ASSERT_FALSE(list.empty()) << "the generated " << kAtlasFrameList << " is missing";
    const std::vector<std::string> errors = registerGameTextureFrames(list);
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    for (const std::string& name : interfaceAtlasFrameNames()) {
        TextureFrame* f = findTextureFrame(name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_GT(f->width, 0.0f) << name;
        EXPECT_GT(f->height, 0.0f) << name;
    }
    // Sizes the game's layouts rely on.
    EXPECT_EQ(findTextureFrame("ui_button")->width, 60.0f);
    EXPECT_EQ(findTextureFrame("ui_window_frame")->width, 100.0f);
    EXPECT_EQ(findTextureFrame("ui_icon_dollar_sign")->height, 14.0f);
}

TEST_F(ContentRegistrationTest, AMissingOrPartialFrameListIsReportedAndLeavesEmptyFrames)
{
    const std::vector<std::string> none = registerGameTextureFrames("");
    // An empty list gives a single message that counts the unplaced frames, not one message per
    // frame.
    ASSERT_EQ(none.size(), 1u);
    EXPECT_NE(none[0].find("atlas_frames.txt"), std::string::npos) << none[0];
    EXPECT_NE(none[0].find("149 of the 149"), std::string::npos) << none[0];
    TextureFrame* button = findTextureFrame("ui_button");
    ASSERT_NE(button, nullptr);
    // An unplaced frame is still registered with zero width, so looking it up by name does not
    // give null.
    EXPECT_EQ(button->width, 0.0f);
    // The faces do not depend on the list.
    EXPECT_TRUE(hasTextureFrame("block_face63"));

    std::string partial = fixtureFrameList();
    // The trailing space ends the name, so a longer name beginning the same way cannot match.
    const std::string dropped = "frame ui.pvr ui_slider_handle ";
    const size_t at = partial.find(dropped);
    ASSERT_NE(at, std::string::npos);
    // Removes the line together with its newline, so no blank line is left behind.
    partial.erase(at, partial.find('\n', at) - at + 1);
    // The new list is judged on its own: frames that the empty list left unplaced are no longer
    // reported, only the one dropped here.
    const std::vector<std::string> one = registerGameTextureFrames(partial);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NE(one[0].find("1 of the 149"), std::string::npos) << one[0];
    EXPECT_NE(one[0].find("ui_slider_handle"), std::string::npos) << one[0];
}

TEST_F(ContentRegistrationTest, RegistrationWithoutResourcesReportsTheMissingListClearly)
{
    const std::string savedRoot = resourceRoot;
    const std::set<std::string> savedIndex = resourceIndex;
    setResourceRoot("/nonexistent-cindervale-resources");
    const std::vector<std::string> errors = registerGameContent(0);
    // Restored before the first assertion, because a failing ASSERT returns from the test and
    // would leave later tests looking in a directory that does not exist.
    setResourceRoot(savedRoot);
    // Put back after the root, so the saved copy wins over anything setResourceRoot does to the
    // index.
    resourceIndex = savedIndex;
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("atlas_frames.txt is missing"), std::string::npos) << errors[0];
    // Everything else is still registered.
    EXPECT_NE(findTextStyle("smallText"), nullptr);
    EXPECT_NE(getCurrency("gold"), nullptr);
    EXPECT_TRUE(hasTextureFrame("ui_button"));
}

TEST_F(ContentRegistrationTest, CurrenciesWithTheirGroupsPrefixesAndIcons)
{
    registerGameCurrencies();
    struct Row {
        const char* name;
        const char* display;
        const char* description;
        const char* icon;
        int32_t group;
        const char* prefix;
    };
    const Row rows[] = {
        {"gold", "Gold", "In-game currency", "", 10, "$"},
        {"minerals", "Minerals", "In-game currency", "", 10, "m: "},
        {"wood", "Wood", "In-game currency", "", 11, "w: "},
        {"rare_blue", "Rare Blue Minerals", "Crafting currency", "ui_icon_resource_rare_blue", 9, ""},
        {"rare_green", "Rare Green Minerals", "Crafting currency", "ui_icon_resource_rare_green", 9, ""},
        {"rare_white", "Rare White Minerals", "Crafting currency", "ui_icon_resource_rare_white", 9, ""},
    };
    // The row number doubles as the expected index, so the order of registration is part of the
    // check: gold is 0 and rare_white is 5.
    for (int32_t i = 0; i < 6; ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.name);
        GameCurrency* c = getCurrency(r.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->index, i);
        EXPECT_EQ(c->displayName, r.display);
        EXPECT_EQ(c->description, r.description);
        EXPECT_EQ(c->iconFrame, r.icon);
        EXPECT_EQ(c->group, r.group);
        EXPECT_EQ(c->symbol, r.prefix);
        EXPECT_EQ(c->amount, 0);
        EXPECT_EQ(getCurrencyMax(r.name), -1);
    }
    // Names within a group come back in the order they were registered. Wood is in group 11 and so
    // appears in neither list.
    EXPECT_EQ(getCurrencyNamesInGroup(9), (std::vector<std::string>{"rare_blue", "rare_green", "rare_white"}));
    EXPECT_EQ(getCurrencyNamesInGroup(10), (std::vector<std::string>{"gold", "minerals"}));
}

TEST_F(ContentRegistrationTest, KeyBadgesExistOnlyOnTheDesktop)
{
    // The classes without badges come first, because the template would stay in place once class 2
    // had made it.
    for (const int32_t klass : {0, 1}) {
        SCOPED_TRACE(klass);
        registerGameContent(klass);
        EXPECT_EQ(Button::keyIconTemplate, nullptr);
        EXPECT_EQ(findTextStyle("hotKeys"), nullptr);
        EXPECT_FALSE(hasTextureFrame("key_med_light"));
    }

    registerGameContent(2);
    struct Cap {
        const char* name;
        float width;
    };
    // Dark and light caps come in pairs of equal width, 30, 50 and 100, and all are 30 high.
    for (const Cap& c : {Cap{"key_dark", 30}, Cap{"key_light", 30}, Cap{"key_med_dark", 50}, Cap{"key_med_light", 50},
                         Cap{"key_long_dark", 100}, Cap{"key_long_light", 100}}) {
        SCOPED_TRACE(c.name);
        TextureFrame* f = findTextureFrame(c.name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->textureName, "");
        EXPECT_EQ(f->width, c.width);
        EXPECT_EQ(f->height, 30.0f);
        EXPECT_EQ(f->x, 0);
        EXPECT_EQ(f->y, 0);
    }
    const TextStyle* hotKeys = findTextStyle("hotKeys");
    ASSERT_NE(hotKeys, nullptr);
    EXPECT_EQ(hotKeys->fontFile, "CharriotDeluxe.ttf");
    EXPECT_EQ(hotKeys->size, 10);
    EXPECT_EQ(hotKeys->colour, 0xffcc33);
    EXPECT_EQ(hotKeys->hAlign, 6);
    EXPECT_TRUE(hotKeys->shadow);
    EXPECT_EQ(hotKeys->shadowColour, 0);
    EXPECT_FLOAT_EQ(hotKeys->shadowAlpha, 1.0f);

    LabelBox* look = Button::keyIconTemplate;
    ASSERT_NE(look, nullptr);
    EXPECT_FLOAT_EQ(look->scaleX, 0.4f);
    EXPECT_FLOAT_EQ(look->scaleY, 0.4f);
    EXPECT_EQ(look->padLeft, 0.0f);
    EXPECT_EQ(look->padTop, 0.0f);
    EXPECT_EQ(look->padRight, 0.0f);
    EXPECT_EQ(look->padBottom, 0.0f);
    ASSERT_NE(look->getBackground(), nullptr);
    EXPECT_TRUE(look->getBackground()->isUntextured());
    // The mask keeps the low 24 bits, so whatever the top byte holds does not affect the
    // comparison.
    EXPECT_EQ(look->getBackground()->getColor() & 0xFFFFFF, 0x333333);
    ASSERT_NE(look->getTextField(), nullptr);
    EXPECT_EQ(look->getTextField()->getStyleName(), "hotKeys");

    // Registering again keeps the one template.
    registerGameContent(2);
    // Comparing pointers shows that the first template itself was kept, not replaced by an equal
    // one.
    EXPECT_EQ(Button::keyIconTemplate, look);
}

TEST_F(ContentRegistrationTest, AButtonBoundToAKeyShowsThePlainDarkBadge)
{
    registerGameContent(2);
    const bool keyboardBefore = keyboardAvailable;
    // Set by hand so that the badge does not depend on whether the machine running the test has a
    // keyboard; the earlier value is put back at the end.
    keyboardAvailable = true;
    auto* button = new Button();
    button->setKey(kKeyA, true, false, false);
    LabelBox* badge = button->getKeyBadge();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->getTextField()->getText(), "A");
    EXPECT_EQ(badge->getTextField()->getStyleName(), "hotKeys");
    // The badge carries the template's scale, while the cap below keeps its unscaled size.
    EXPECT_FLOAT_EQ(badge->scaleX, 0.4f);
    Sprite* cap = badge->getBackground();
    EXPECT_TRUE(cap->isUntextured());
    EXPECT_EQ(cap->getColor() & 0xFFFFFF, 0x333333);
    // The cap for a single letter is 30 by 30, the size registered for key_dark and key_light.
    EXPECT_EQ(cap->width, 30.0f);
    EXPECT_EQ(cap->height, 30.0f);
    delete button;
    keyboardAvailable = keyboardBefore;
}

TEST_F(ContentRegistrationTest, LoadingWindowsGetHints)
{
    ASSERT_TRUE(LoadingWindow::hints.empty());
    registerGameContent(0);
    // A lower bound, so hints can be added without touching this test, though none of them may be
    // empty.
    EXPECT_GE(LoadingWindow::hints.size(), 3u);
    for (const std::string& hint : LoadingWindow::hints)
        EXPECT_FALSE(hint.empty());
}

}  // namespace
