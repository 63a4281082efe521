// The movie glue driven tick by tick, over the desktop's controller (which
// cannot play) and over a fake one that can.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/io/Files.h"
#include "velmar/io/sound/AudioSession.h"
#include "velmar/io/sound/IOSPluginSoundLoader.h"
#include "velmar/io/sound/ISoundEngine.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/io/sound/SoundPlatformHooks.h"
#include "velmar/platform/ios/MoviePlayer.h"
#include "velmar/platform/ios/MoviePlayerHelper.h"
#include "velmar/platform/ios/MoviePlayerTesting.h"
#include "velmar/platform/linux/MovieController.h"

namespace {

class CountingSoundEngine : public ISoundEngine {
public:
    CountingSoundEngine(int& suspends, int& resumes) : suspends(suspends), resumes(resumes) {}
    void suspend() override { ++suspends; }
    void resume() override { ++resumes; }

private:
    int& suspends;
    int& resumes;
};

// A controller that loads at once and plays until told that the movie ended.
class PlayableController : public MovieController {
public:
    using MovieController::MovieController;
    void prepareToPlay() override { post(MovieNotification::LoadStateChanged, kLoadStatePlayable); }
    void play() override { playing = true; }
    void endOfMovie() { post(MovieNotification::PlaybackFinished, kFinishReasonEnded); }
};

std::unique_ptr<MovieController> makePlayable(const std::string& location, bool localFile)
{
    return std::make_unique<PlayableController>(location, localFile);
}

class EventLog : public Object {
public:
    std::vector<int32_t> types;
    void onEvent(Event* event = nullptr) { types.push_back(event->type); }
};

class MoviePlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedFrameRate = static_cast<int32_t>(framesPerSecond);
        setFrameRate(30);
        registerMoviePlayer();
        setSoundEngine(new CountingSoundEngine(suspends, resumes));
        // Another test's movie may have left its start delay running.
        stopMovie();
        ScheduledCallManager::getDefault().cancelAll();
        while (getMovieStartDelayForTesting() > 0.0f)
            frame();
        getMovieDispatcher().addAnyEventListener(FunctorWrapper(&log, &EventLog::onEvent));
    }
    void TearDown() override
    {
        getMovieDispatcher().removeListenersOfObject(&log);
        stopMovie();
        ScheduledCallManager::getDefault().cancelAll();
        setMovieControllerFactory(nullptr);
        unregisterMoviePlayer();
        setSoundEngine(nullptr);
        AudioSession::shared().setOtherAudioPlaying(false);
        movieSkipOnTouch = 1;
        movieCoverView = 1;
        movieFadeOutDuration = 0.5f;
        setMovieScalingMode(2);
        setMovieControlStyle(1);
        setMovieBackgroundColor(0.0f, 0.0f, 0.0f);
        setFrameRate(savedFrameRate);
    }

    // One frame: the main thread's tick, then the update step's scheduled calls.
    static void frame()
    {
        dispatchGlobalEvent(8);
        runScheduledCalls(nullptr);
    }
    static void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            frame();
    }
    // Frames until the audio resumes, at most `limit`.
    int framesUntilResume(int limit)
    {
        const int before = resumes;
        for (int i = 1; i <= limit; ++i) {
            frame();
            if (resumes > before)
                return i;
        }
        return -1;
    }
    PlayableController* playable() { return static_cast<PlayableController*>(getMovieControllerForTesting()); }
    // A playable movie, loaded and playing.
    void startPlayableMovie()
    {
        setMovieControllerFactory(&makePlayable);
        requestMovieForTesting("intro.m4v", true);
        frame();  // created
        frame();  // loaded and told to play
        ASSERT_TRUE(isMoviePlaying());
    }

    int suspends = 0;
    int resumes = 0;
    int32_t savedFrameRate = 30;
    EventLog log;
};

TEST_F(MoviePlayerTest, TheDesktopControllerCannotPlaySoTheMovieEndsAndTheAudioComesBack)
{
    EXPECT_EQ(moviePlayingHook.load(), &isMoviePlaying);
    AudioSession::shared().setOtherAudioPlaying(true);
    requestMovieForTesting("intro.m4v", true);
    frame();
    MovieController* player = getMovieControllerForTesting();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->location, resourceRoot + "intro.m4v");
    EXPECT_TRUE(player->fullscreen);
    EXPECT_FALSE(player->usesApplicationAudioSession);
    EXPECT_EQ(player->controlStyle, MovieController::ControlsNone);
    EXPECT_EQ(player->scalingMode, 2);
    EXPECT_TRUE(isOtherAudioPlaying());
    EXPECT_TRUE(otherAudioPlayingAtMovieStart.load());
    EXPECT_FALSE(isMoviePlaying());  // told to play on the next tick

    frame();
    EXPECT_TRUE(isMoviePlaying());
    EXPECT_TRUE(isMoviePlayingForSound());
    EXPECT_EQ(suspends, 1);
    // While it plays the sound loader answers with what was captured at its start.
    AudioSession::shared().setOtherAudioPlaying(false);
    EXPECT_TRUE(IOSPluginSoundLoader().isOtherAudioPlaying());

    // The failure arrives as playback finished; the view was never added, so no fade.
    frame();
    EXPECT_EQ(getMovieControllerForTesting(), nullptr);
    EXPECT_EQ(getMoviePlayerHelperForTesting(), nullptr);
    EXPECT_FALSE(isMoviePlaying());
    EXPECT_FALSE(isMoviePlayingForSound());
    EXPECT_FALSE(isOtherAudioPlaying());
    EXPECT_FALSE(otherAudioPlayingAtMovieStart.load());
    EXPECT_EQ(log.types, (std::vector<int32_t>{kMovieScalingModeChanged, kMoviePlaybackFinished}));
    // 0.7 s at 30 frames a second: 21 update passes, the first in the frame that stopped it.
    EXPECT_EQ(framesUntilResume(40), 20);
    EXPECT_EQ(resumes, 1);
}

TEST_F(MoviePlayerTest, ATapDuringPlaybackFadesTheMovieOutAndTheAudioResumesAfterThePlayerIsGone)
{
    startPlayableMovie();
    EXPECT_EQ(suspends, 1);
    MoviePlayerHelper* overlay = getMoviePlayerHelperForTesting();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->viewAdded);
    EXPECT_EQ(overlay->width, 1024.0f);
    EXPECT_TRUE(playable()->view.inGameView);

    overlay->touchBegan(200.0f, 100.0f);
    // The fade takes 0.5 s: 15 frames, with the player still there until it ends.
    for (int i = 1; i < 15; ++i) {
        frame();
        ASSERT_NE(getMovieControllerForTesting(), nullptr) << "frame " << i;
        EXPECT_LT(playable()->view.alpha, 1.0f);
        EXPECT_GT(playable()->view.alpha, 0.0f);
        EXPECT_TRUE(isMoviePlaying());
    }
    EXPECT_EQ(resumes, 0);
    frame();
    EXPECT_EQ(getMovieControllerForTesting(), nullptr);
    EXPECT_FALSE(isMoviePlaying());
    EXPECT_EQ(framesUntilResume(40), 20);
    // Tap-to-skip swallows the touch itself.
    EXPECT_EQ(std::count(log.types.begin(), log.types.end(), kMovieTouchBegan), 0);
    EXPECT_EQ(log.types.back(), kMoviePlaybackFinished);
}

TEST_F(MoviePlayerTest, TheEndOfTheMovieFadesOutToo)
{
    startPlayableMovie();
    playable()->endOfMovie();
    frames(2);
    ASSERT_NE(getMovieControllerForTesting(), nullptr) << "fading, not gone";
    frames(14);
    EXPECT_EQ(getMovieControllerForTesting(), nullptr);

    // Without a fade-out it ends at once.
    while (getMovieStartDelayForTesting() > 0.0f)
        frame();
    movieFadeOutDuration = 0.0f;
    startPlayableMovie();
    playable()->endOfMovie();
    frame();
    EXPECT_EQ(getMovieControllerForTesting(), nullptr);
}

TEST_F(MoviePlayerTest, TouchesInTheFirstSevenTenthsOfASecondAfterLoadingAreNotDispatched)
{
    movieSkipOnTouch = 0;
    startPlayableMovie();
    MoviePlayerHelper* overlay = getMoviePlayerHelperForTesting();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(log.types, (std::vector<int32_t>{kMovieLoaded, kMovieScalingModeChanged}));
    log.types.clear();
    // Ready 0.7 s after loading: 21 update passes, the first in the frame that loaded it.
    for (int i = 1; i < 20; ++i) {
        overlay->touchBegan(10.0f, 10.0f);
        overlay->touchMoved(50.0f, 10.0f);
        overlay->touchEnded(50.0f, 10.0f);
        frame();
        ASSERT_FALSE(isMovieReadyForTesting()) << "frame " << i;
    }
    EXPECT_TRUE(log.types.empty());
    frame();
    ASSERT_TRUE(isMovieReadyForTesting());

    struct Case {
        float dx, dy;
        int32_t ending;
    };
    const Case cases[] = {
        {0.0f, 0.0f, kMovieTapped},       {9.9f, -9.9f, kMovieTapped},        {-9.0f, 3.0f, kMovieTapped},
        {10.0f, 0.0f, kMovieTouchEndedAway}, {0.0f, -10.0f, kMovieTouchEndedAway}, {30.0f, 40.0f, kMovieTouchEndedAway},
    };
    for (const Case& c : cases) {
        log.types.clear();
        overlay->touchBegan(100.0f, 100.0f);
        overlay->touchMoved(100.0f + c.dx, 100.0f + c.dy);
        overlay->touchEnded(100.0f + c.dx, 100.0f + c.dy);
        EXPECT_EQ(log.types, (std::vector<int32_t>{kMovieTouchBegan, kMovieTouchMoved, c.ending}))
            << c.dx << "," << c.dy;
    }
    EXPECT_TRUE(isMoviePlaying()) << "touches without skip-on-touch leave the movie playing";
}

TEST_F(MoviePlayerTest, ASecondRequestWithinTheStartDelayOfAStopWaits)
{
    startPlayableMovie();
    stopMovie();
    requestMovieForTesting("second.m4v", false);
    int created = 0;
    for (int i = 1; i <= 30 && !created; ++i) {
        frame();
        if (getMovieControllerForTesting())
            created = i;
    }
    // 0.8 s at 30 frames a second (a float count of 1/30 steps may need one more).
    EXPECT_GE(created, 24);
    EXPECT_LE(created, 25);
    ASSERT_NE(getMovieControllerForTesting(), nullptr);
    EXPECT_EQ(getMovieControllerForTesting()->location, "second.m4v") << "a URL is used as it stands";
    EXPECT_FALSE(getMovieControllerForTesting()->localFile);
}

TEST_F(MoviePlayerTest, SettingsWithoutAPlayerAreKeptForTheNextOne)
{
    setMovieScalingMode(3);
    setMovieBackgroundColor(0.25f, 0.5f, 0.75f);
    setMovieControlStyle(0);
    movieCoverView = 0;
    startPlayableMovie();
    MovieController* player = getMovieControllerForTesting();
    EXPECT_EQ(player->scalingMode, 3);
    EXPECT_EQ(player->view.backgroundColor[0], 0.25f);
    EXPECT_EQ(player->view.backgroundColor[1], 0.5f);
    EXPECT_EQ(player->view.backgroundColor[2], 0.75f);
    EXPECT_EQ(player->view.backgroundColor[3], 1.0f);
    EXPECT_EQ(getMoviePlayerHelperForTesting()->width, 0.0f) << "no cover";
    // Controls stay off until the movie is ready; without the cover the setting comes back then.
    EXPECT_EQ(player->controlStyle, MovieController::ControlsNone);
    frames(19);
    EXPECT_EQ(player->controlStyle, MovieController::ControlsNone);
    frame();
    ASSERT_TRUE(isMovieReadyForTesting());
    EXPECT_EQ(player->controlStyle, MovieController::ControlsEmbedded);

    // With a player the setters apply at once; modes from 4 and unknown styles change nothing.
    setMovieScalingMode(4);
    EXPECT_EQ(player->scalingMode, 3);
    setMovieScalingMode(1);
    EXPECT_EQ(player->scalingMode, 1);
    setMovieControlStyle(1);
    EXPECT_EQ(player->controlStyle, MovieController::ControlsNone);
    setMovieControlStyle(7);
    EXPECT_EQ(player->controlStyle, MovieController::ControlsNone);
}

}  // namespace
