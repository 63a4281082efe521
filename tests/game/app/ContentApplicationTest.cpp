/*
 * Builds a real Application under the desktop device class and checks what its constructor leaves
 * in the global registries, how its music track reacts to names, and that content loads a single
 * time. SetUp swaps the global music output for lambdas that record names, so the track's requests
 * can be read back. Device class, currencies, key template and music output are process-wide, so
 * TearDown clears or restores them for the next test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/Application.h"
#include "game/app/Music.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "velmar/profile/Currencies.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelBox.h"
#include "velmar/engine/ui/TextStyle.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureContainers.h"
#include "velmar/io/images/TextureFrame.h"
#include "velmar/services/Device.h"
#include "velmar/services/IGameNetwork.h"

namespace {

// The game's own application on the desktop, as the render thread makes it.
class ContentApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setFrameRate(60);
        savedClass = deviceClass;
        // Set before the Application is made, because the constructor test expects the key frames
        // and hotKeys style that registration adds for class 2.
        deviceClass = 2;
        savedOutput = musicOutput();
        musicOutput().start = [this](const std::string& name, float) { started.push_back(name); };
        // The name started last counts as playing, and a fade-out does not change that.
        musicOutput().isPlaying = [this](const std::string& name) { return !started.empty() && started.back() == name; };
        musicOutput().fadeOut = [this](const std::string& name, float) { fadedOut.push_back(name); };
        musicOutput().fadeIn = [](const std::string&, float) {};
        application = new Application();
    }
    void TearDown() override
    {
        delete application;
        flushReleasedObjects();
        delete Button::keyIconTemplate;
        // Registration keeps a template that already exists, so a stale pointer left here would
        // pass for a live one in the next test.
        Button::keyIconTemplate = nullptr;
        clearCurrencies();
        flushReleasedObjects();
        // The lambdas capture this fixture, so they must be replaced before it is destroyed, but
        // after the application that may call them is gone.
        musicOutput() = savedOutput;
        deviceClass = savedClass;
    }

    Application* application = nullptr;
    int32_t savedClass = 0;
    MusicOutput savedOutput;
    std::vector<std::string> started;
    std::vector<std::string> fadedOut;
};

TEST_F(ContentApplicationTest, ConstructionRegistersTheGamesVocabulary)
{
    EXPECT_NE(findTextStyle("endGameStatValueTextHighlight"), nullptr);
    EXPECT_NE(findTextStyle("hotKeys"), nullptr);
    EXPECT_TRUE(hasTextureFrame("ui_window_frame_segment"));
    EXPECT_TRUE(hasTextureFrame("menu_title"));
    EXPECT_TRUE(hasTextureFrame("block_plant_face15"));
    EXPECT_EQ(findTextureFrame("key_long_dark")->width, 100.0f);
    EXPECT_NE(getCurrency("rare_white"), nullptr);
    ASSERT_NE(Button::keyIconTemplate, nullptr);
    EXPECT_FALSE(preferPngTextures);
    EXPECT_EQ(currentGameNetwork->getGameVersion(), "2");
}

TEST_F(ContentApplicationTest, TheApplicationsTrackSwitchesAndStopsByName)
{
    EXPECT_EQ(application->getMusic(), "");
    application->playMusic("main_menu.caf", true, 1.0f);
    application->playMusic("main_menu.caf", true, 1.0f);
    EXPECT_EQ(started, (std::vector<std::string>{"main_menu.caf"}));
    // An empty name fades the current track out and starts nothing, so the count of starts stays
    // at one.
    application->playMusic("", true, 1.0f);
    EXPECT_EQ(fadedOut, (std::vector<std::string>{"main_menu.caf"}));
    EXPECT_EQ(application->getMusic(), "");
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(ContentApplicationTest, ContentLoadsOnceWhenAsked)
{
    EXPECT_FALSE(application->isContentLoaded());
    application->loadContent();
    EXPECT_TRUE(application->isContentLoaded());
    ASSERT_NE(getBuildableObjectTemplate(1), nullptr);
    // Emptying the catalogue makes a repeated load visible: template 1 would be back if the second
    // call did any work.
    BuildableObjectCatalogue::get().destroyAll();
    flushReleasedObjects();
    application->loadContent();
    EXPECT_EQ(getBuildableObjectTemplate(1), nullptr) << "loaded a second time";
}

}  // namespace
