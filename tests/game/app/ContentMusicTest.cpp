/*
 * Checks how the music functions turn a wanted track name into start, fade-in and fade-out
 * requests. The fixture replaces the global sound output with one that logs each request as text
 * and keeps a set of playing names, which answers isPlaying. The current name is a string owned by
 * the caller: switchMusic updates it, while pause and resume leave it alone and act on whether
 * that track is playing. Tests clear the log between steps, so each comparison covers a single
 * call.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/app/Music.h"

namespace {

// Records what the track asks of the sound engine; plays what it starts.
class ContentMusicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = musicOutput();
        MusicOutput& out = musicOutput();
        out.start = [this](const std::string& name, float volume) {
            // Three characters are enough to tell the values apart: 0.4 is printed as 0.400000 and
            // logged as 0.4.
            calls.push_back("start " + name + " " + std::to_string(volume).substr(0, 3));
            playing.insert(name);
        };
        out.isPlaying = [this](const std::string& name) { return playing.count(name) > 0; };
        out.fadeIn = [this](const std::string& name, float seconds) {
            calls.push_back("fade in " + name + " " + std::to_string(seconds).substr(0, 3));
        };
        out.fadeOut = [this](const std::string& name, float seconds) {
            calls.push_back("fade out " + name + " " + std::to_string(seconds).substr(0, 3));
            // A faded track counts as stopped at once, whatever the length of the fade, so a later
            // resume has to start it again.
            playing.erase(name);
        };
    }
    void TearDown() override { musicOutput() = saved; }

    MusicOutput saved;
    std::vector<std::string> calls;
    std::set<std::string> playing;
    std::string current;
};

TEST_F(ContentMusicTest, TheSameTrackTwiceStartsOnce)
{
    switchMusic(current, "main_menu.caf", true, 1.0f);
    switchMusic(current, "main_menu.caf", true, 1.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"start main_menu.caf 1.0"}));
    EXPECT_EQ(current, "main_menu.caf");
}

TEST_F(ContentMusicTest, SwitchingFadesTheOldTrackOutAndAnEmptyNameStops)
{
    // The steps share one current name and one set of playing tracks, so each row depends on those
    // before it. Reordering them changes the expected calls.
    struct Step {
        const char* name;
        bool play;
        float volume;
        std::vector<std::string> calls;
    };
    const std::vector<Step> steps = {
        {"main_menu.caf", true, 1.0f, {"start main_menu.caf 1.0"}},
        {"in_game1.caf", true, 0.4f, {"fade out main_menu.caf 1.0", "start in_game1.caf 0.4"}},
        {"", true, 1.0f, {"fade out in_game1.caf 1.0"}},
        {"", true, 1.0f, {}},
        // Not asked to play: only the name is kept.
        {"ambient.caf", false, 0.6f, {}},
        // The kept track never played, so there is nothing to fade.
        {"main_menu.caf", true, 1.0f, {"start main_menu.caf 1.0"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        calls.clear();
        switchMusic(current, s.name, s.play, s.volume);
        EXPECT_EQ(calls, s.calls);
        EXPECT_EQ(current, s.name);
    }
}

TEST_F(ContentMusicTest, ARefusedTrackIsKeptForResuming)
{
    // This start logs the request but never adds the name to the playing set, as if the engine had
    // refused it. The name must still be kept, because resuming uses it to try again.
    musicOutput().start = [this](const std::string& name, float) { calls.push_back("refused " + name); };
    switchMusic(current, "main_menu.caf", true, 1.0f);
    EXPECT_EQ(current, "main_menu.caf");
    calls.clear();
    resumeMusicTrack(current);
    EXPECT_EQ(calls, (std::vector<std::string>{"refused main_menu.caf"}));
}

TEST_F(ContentMusicTest, PauseFadesOutAndResumeFadesInOrStartsAgain)
{
    // With no current name, pausing and resuming must both ask nothing of the output.
    pauseMusicTrack(current);
    resumeMusicTrack(current);
    EXPECT_TRUE(calls.empty());

    // Half volume makes the later restart at 1.0 telling: resuming does not bring back the volume
    // the track had before.
    switchMusic(current, "main_menu.caf", true, 0.5f);
    calls.clear();
    resumeMusicTrack(current);  // playing: fades in
    EXPECT_EQ(calls, (std::vector<std::string>{"fade in main_menu.caf 1.0"}));
    calls.clear();
    pauseMusicTrack(current);
    EXPECT_EQ(calls, (std::vector<std::string>{"fade out main_menu.caf 1.0"}));
    calls.clear();
    pauseMusicTrack(current);  // no longer playing
    EXPECT_TRUE(calls.empty());
    resumeMusicTrack(current);  // stopped: starts again at full volume
    EXPECT_EQ(calls, (std::vector<std::string>{"start main_menu.caf 1.0"}));
    EXPECT_EQ(current, "main_menu.caf");
}

TEST_F(ContentMusicTest, TheGenericLayerSwapsItsMenuAndGameTracksByScreen)
{
    // False selects the menu track. The game track is asked to fade out although it never played,
    // and the new one is both started and faded in.
    switchMenuAndGameMusic(false, "menu.caf", "game.caf");
    EXPECT_EQ(calls, (std::vector<std::string>{"fade out game.caf 1.0", "start menu.caf 1.0", "fade in menu.caf 1.0"}));
    calls.clear();
    switchMenuAndGameMusic(false, "menu.caf", "game.caf");  // the menu plays already
    EXPECT_TRUE(calls.empty());
    switchMenuAndGameMusic(true, "menu.caf", "game.caf");
    EXPECT_EQ(calls, (std::vector<std::string>{"fade out menu.caf 1.0", "start game.caf 1.0", "fade in game.caf 1.0"}));
    calls.clear();
    switchMenuAndGameMusic(true, "menu.caf", "game.caf");  // the menu is silent
    EXPECT_TRUE(calls.empty());
}

}  // namespace
