/*
 * Runs one movie at a time as a small state machine driven by the main tick. A non-empty
 * requestName is a request: once the start delay has run out, a tick builds the player and its
 * overlay, and the following tick starts playback and suspends the game's sound. The player's
 * notifications go through the overlay to onMovieEvent, which ends the movie or passes the code to
 * the dispatcher's listeners. All state sits in one MovieModule, and stopMovie is the single way
 * back to idle, used before each start as well.
 */
#include "velmar/platform/ios/MoviePlayer.h"

#include <atomic>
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
#include "velmar/io/sound/ISoundEngine.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/io/sound/SoundPlatformHooks.h"
#include "velmar/platform/ios/MoviePlayerHelper.h"
#include "velmar/platform/ios/MoviePlayerTesting.h"
#include "velmar/platform/linux/MovieController.h"

float movieFadeOutDuration = 0.5f;
uint8_t movieCoverView = 1;
uint8_t movieSkipOnTouch = 1;
uint8_t movieSuspendGameAudio = 1;

namespace {

constexpr float kReadyDelay = 0.7f;
constexpr float kAudioResumeDelay = 0.7f;
constexpr float kStartDelay = 0.8f;
constexpr float kOverlaySize = 1024.0f;

// What the glue's scheduled calls are bound to.
class MoviePlayerListener : public Object {
public:
    void onReady(Event* = nullptr);
    void onResumeAudio(Event* = nullptr);
};

// An empty requestName means no request. shouldPlay is what the glue wants and playing what the
// player was last told; the tick brings the second in line with the first. The two atomics are the
// fields read from other threads.
struct MovieModule {
    std::unique_ptr<MovieController> player;
    std::unique_ptr<MoviePlayerHelper> helper;
    // A released overlay lives until the next tick: it may be the caller.
    std::vector<std::unique_ptr<MoviePlayerHelper>> releasedHelpers;
    std::string requestName;
    bool requestLocalFile = false;
    std::atomic<bool> playing{false};
    bool shouldPlay = false;
    bool ready = false;
    std::atomic<bool> otherAudioWasPlaying{false};
    float startDelay = 0.0f;
    int32_t scalingMode = 2;
    int32_t controlStyleSetting = 1;
    float backgroundColor[3] = {0.0f, 0.0f, 0.0f};
    EventDispatcher dispatcher;
    MoviePlayerListener* listener = nullptr;
    int users = 0;
};

// Never destroyed: the sound thread may still ask isMoviePlaying at exit.
MovieModule& movie()
{
    static auto* module = new MovieModule();
    return *module;
}

// Made on first use and deleted at shut-down. The cancel functions below read the pointer
// directly, so cancelling never creates a listener.
MoviePlayerListener& listener()
{
    MovieModule& m = movie();
    if (!m.listener)
        m.listener = new MoviePlayerListener();
    return *m.listener;
}

void cancelReadyCall()
{
    if (MoviePlayerListener* bound = movie().listener)
        cancelScheduledCall(FunctorWrapper(bound, &MoviePlayerListener::onReady), -1);
}

void cancelAudioResume()
{
    if (MoviePlayerListener* bound = movie().listener)
        cancelScheduledCall(FunctorWrapper(bound, &MoviePlayerListener::onResumeAudio), -1);
}

// A setting other than 0 or 1 keeps the style the player already has.
MovieController::ControlStyle controlStyleFor(int32_t setting, MovieController::ControlStyle current)
{
    if (setting == 1)
        return MovieController::ControlsNone;
    if (setting == 0)
        return MovieController::ControlsEmbedded;
    return current;
}

// Modes outside 0 to 3 are stored but not passed on, so the player keeps its last mode.
void applyScalingMode()
{
    MovieModule& m = movie();
    if (m.player && m.scalingMode >= 0 && m.scalingMode < 4)
        m.player->setScalingMode(m.scalingMode);
}

void applyBackgroundColor()
{
    MovieModule& m = movie();
    if (!m.player)
        return;
    float* color = m.player->view.backgroundColor;
    color[0] = m.backgroundColor[0];
    color[1] = m.backgroundColor[1];
    color[2] = m.backgroundColor[2];
    color[3] = 1.0f;
}

// The platform's run loop: the player's notifications reach the overlay.
void deliverPlayerNotifications()
{
    MovieModule& m = movie();
    if (!m.player)
        return;
    // Kept to notice a change of player: after a stop inside the loop m.player is null, the
    // comparison fails and the loop ends before the old overlay is used again.
    MovieController* player = m.player.get();
    for (const MovieNotification& notification : player->takeNotifications(1.0f / framesPerSecond)) {
        // A notification may stop the movie; the rest were the old player's.
        if (m.player.get() != player || !m.helper)
            break;
        m.helper->onNotification(notification);
    }
}

void startRequestedMovie()
{
    MovieModule& m = movie();
    const bool localFile = m.requestLocalFile;
    // Built before stopMovie, which clears the request. That clearing also makes the next tick
    // take the playback branch instead of starting the same movie again.
    const std::string location = localFile ? resourceRoot + m.requestName : m.requestName;
    stopMovie();
    // Read after stopMovie, which resets both flags to false.
    m.otherAudioWasPlaying = AudioSession::shared().isOtherAudioPlaying();
    otherAudioPlayingAtMovieStart = m.otherAudioWasPlaying.load();
    m.player = createMovieController(location, localFile);
    m.player->setFullscreen(true);
    m.player->setUsesApplicationAudioSession(false);
    m.player->prepareToPlay();
    m.shouldPlay = true;
    m.playing = false;
    // Starts without controls whatever the setting is; with the cover view off, onReady applies
    // the setting later.
    m.player->setControlStyle(MovieController::ControlsNone);
    applyScalingMode();
    applyBackgroundColor();
    if (!m.helper) {
        m.helper = std::make_unique<MoviePlayerHelper>();
        const float size = movieCoverView ? kOverlaySize : 0.0f;
        m.helper->width = size;
        m.helper->height = size;
    }
    m.helper->viewAdded = false;
    m.helper->observe(*m.player);
}

void onMovieTick(Event* = nullptr)
{
    MovieModule& m = movie();
    // Comes before the notifications are delivered, so an overlay released during this tick's
    // delivery survives until the next one.
    m.releasedHelpers.clear();
    // Counts down by one frame: at 60 frames per second the 0.8 s set by a stop last about 48
    // ticks. It starts at 0, so a first request needs no wait.
    m.startDelay -= 1.0f / framesPerSecond;
    deliverPlayerNotifications();
    if (m.requestName.empty()) {
        if (!m.player)
            return;
        if (m.shouldPlay && !m.playing) {
            m.player->play();
            m.playing = true;
            if (movieSuspendGameAudio)
                getSoundEngine()->suspend();
            // A resume left over from an earlier finishMovie would turn the game's sound on again
            // under this movie.
            cancelAudioResume();
        } else if (!m.shouldPlay && m.playing) {
            m.player->stop();
            m.playing = false;
        }
    } else if (m.startDelay <= 0.0f) {
        startRequestedMovie();
    }
}

void onMovieShutDown(Event* = nullptr)
{
    MovieModule& m = movie();
    stopMovie();
    m.releasedHelpers.clear();
    m.dispatcher.removeAllEventListeners();
    delete m.listener;
    m.listener = nullptr;
}

// Runs 0.7 s after the movie has loaded; from then on touch events reach the dispatcher's
// listeners.
void MoviePlayerListener::onReady(Event*)
{
    MovieModule& m = movie();
    m.ready = true;
    if (!movieCoverView && m.player)
        m.player->setControlStyle(controlStyleFor(m.controlStyleSetting, m.player->controlStyle));
}

void MoviePlayerListener::onResumeAudio(Event*)
{
    getSoundEngine()->resume();
}

}  // namespace

void registerMoviePlayer()
{
    MovieModule& m = movie();
    if (m.users++ > 0)
        return;
    addGlobalEventListener(8, FunctorWrapper(&onMovieTick));
    addGlobalEventListener(2, FunctorWrapper(&onMovieShutDown));
    moviePlayingHook.store(&isMoviePlaying);
}

void unregisterMoviePlayer()
{
    MovieModule& m = movie();
    // A surplus call finds users at 0 and returns without counting below it; otherwise only the
    // last user removes the listeners.
    if (m.users == 0 || --m.users > 0)
        return;
    removeGlobalEventListener(8, FunctorWrapper(&onMovieTick));
    removeGlobalEventListener(2, FunctorWrapper(&onMovieShutDown));
    // The hook is cleared only if it still holds this function, so one installed by someone else
    // stays. The exchange needs a variable because it writes the found value back on failure.
    bool (*ours)() = &isMoviePlaying;
    moviePlayingHook.compare_exchange_strong(ours, nullptr);
}

EventDispatcher& getMovieDispatcher()
{
    return movie().dispatcher;
}

bool isMoviePlaying()
{
    return movie().playing.load();
}

bool isOtherAudioPlaying()
{
    return movie().otherAudioWasPlaying.load();
}

void setMovieScalingMode(int32_t mode)
{
    movie().scalingMode = mode;
    applyScalingMode();
}

void setMovieControlStyle(int32_t setting)
{
    MovieModule& m = movie();
    m.controlStyleSetting = setting;
    if (m.player)
        m.player->setControlStyle(controlStyleFor(setting, m.player->controlStyle));
}

void setMovieBackgroundColor(float red, float green, float blue)
{
    MovieModule& m = movie();
    m.backgroundColor[0] = red;
    m.backgroundColor[1] = green;
    m.backgroundColor[2] = blue;
    applyBackgroundColor();
}

// Works with no movie too, and then just resets the state. The overlay forgets the player before
// the player is destroyed, and is moved aside, not deleted, because the call may come from one of
// its own methods. It schedules no audio resume; finishMovie adds that.
void stopMovie()
{
    MovieModule& m = movie();
    if (m.helper) {
        m.helper->stopObserving();
        m.helper->inGameView = false;
        m.releasedHelpers.push_back(std::move(m.helper));
    }
    if (m.player) {
        m.player->view.inGameView = false;
        m.player->stop();
        m.player.reset();
    }
    m.requestName.clear();
    m.requestLocalFile = false;
    m.playing = false;
    m.shouldPlay = false;
    m.ready = false;
    m.otherAudioWasPlaying = false;
    otherAudioPlayingAtMovieStart = false;
    m.startDelay = kStartDelay;
    cancelReadyCall();
}

// Usually runs twice for a visible movie. The first call starts the fade and returns with the
// movie still playing; the end of the fade arrives as kMoviePlaybackFinished and calls it again,
// and with alpha at 0 it goes on to stop.
void finishMovie()
{
    MovieModule& m = movie();
    if (movieFadeOutDuration > 0.0f && m.player && m.player->view.inGameView && m.player->view.alpha > 0.0f) {
        // A fade already running ends the movie itself.
        if (!m.player->isFading())
            m.player->animateViewAlpha(0.0f, movieFadeOutDuration);
        return;
    }
    stopMovie();
    // Leaves a single resume pending, counted from this stop.
    cancelAudioResume();
    scheduleCall(FunctorWrapper(&listener(), &MoviePlayerListener::onResumeAudio), new Event(0),
                 kAudioResumeDelay);
}

void onMovieEvent(int32_t code)
{
    MovieModule& m = movie();
    if (code == kMoviePlaybackFinished) {
        if (m.playing)
            finishMovie();
    } else if (code == kMovieLoaded) {
        // Restarts the wait, so a second load event can't leave two ready calls scheduled.
        cancelReadyCall();
        scheduleCall(FunctorWrapper(&listener(), &MoviePlayerListener::onReady), new Event(0), kReadyDelay);
    } else if (code == kMovieTouchBegan && movieSkipOnTouch) {
        // With skipping on, a press ends the movie even before it is ready, and listeners never
        // receive this code.
        if (m.playing)
            finishMovie();
        return;
    }
    // Touch codes 4 to 7 are dropped until onReady has run: a move (5) 0.3 s after loading goes
    // nowhere, while codes 0 to 2 always pass.
    if (code >= kMovieTouchBegan && code <= kMovieTapped && !m.ready)
        return;
    m.dispatcher.dispatchEvent(code);
}

// Only records the request; a tick acts on it once the start delay has run out.
void requestMovieForTesting(const std::string& name, bool localFile)
{
    MovieModule& m = movie();
    m.requestName = name;
    m.requestLocalFile = localFile;
}

MovieController* getMovieControllerForTesting()
{
    return movie().player.get();
}

MoviePlayerHelper* getMoviePlayerHelperForTesting()
{
    return movie().helper.get();
}

bool isMovieReadyForTesting()
{
    return movie().ready;
}

float getMovieStartDelayForTesting()
{
    return movie().startDelay;
}
