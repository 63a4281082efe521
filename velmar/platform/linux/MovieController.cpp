/*
 * Plays no movie, yet keeps a caller's movie flow moving: requests become notifications in a queue
 * that takeNotifications empties once per turn of the run loop. Nothing calls back directly, so a
 * caller sees the outcome of play, a scaling change or a fade only when it next takes the queue.
 * Fades advance in that same call and stand still without it.
 */
#include "velmar/platform/linux/MovieController.h"

#include <cstdio>
#include <utility>

namespace {

MovieControllerFactory installedFactory = nullptr;

}  // namespace

MovieController::MovieController(std::string movieLocation, bool isLocalFile)
    : location(std::move(movieLocation)), localFile(isLocalFile)
{
}

MovieController::~MovieController() = default;

void MovieController::prepareToPlay()
{
    // Nothing to load: the desktop decodes no movies.
}

void MovieController::play()
{
    // Reported like a file the platform player cannot open, so that the
    // caller's end-of-movie path runs; the view is never shown.
    std::printf("movie: cannot play %s\n", location.c_str());
    std::fflush(stdout);
    post(MovieNotification::PlaybackFinished, kFinishReasonError);
}

void MovieController::stop()
{
    playing = false;
}

void MovieController::setScalingMode(int32_t mode)
{
    // Setting the mode already in force posts nothing, so observers hear of real changes only.
    if (mode == scalingMode)
        return;
    scalingMode = mode;
    post(MovieNotification::ScalingModeChanged, mode);
}

void MovieController::animateViewAlpha(float target, float seconds)
{
    // With no duration the alpha changes at once, but FadeFinished still waits in the queue like
    // that of a timed fade.
    if (seconds <= 0.0f) {
        view.alpha = target;
        animating = false;
        post(MovieNotification::FadeFinished, 0);
        return;
    }
    animating = true;
    // Starting from the current alpha lets a new fade replace a running one without a jump; the
    // replaced fade posts no FadeFinished.
    animationFrom = view.alpha;
    animationTarget = target;
    animationSeconds = seconds;
    animationElapsed = 0.0f;
}

std::vector<MovieNotification> MovieController::takeNotifications(float seconds)
{
    if (animating) {
        animationElapsed += seconds;
        if (animationElapsed >= animationSeconds) {
            view.alpha = animationTarget;
            animating = false;
            post(MovieNotification::FadeFinished, 0);
        } else {
            // Fading from 1 to 0 over 2 seconds, 0.5 elapsed gives 1 + (0 - 1) * 0.25 = 0.75.
            view.alpha = animationFrom + (animationTarget - animationFrom) * (animationElapsed / animationSeconds);
        }
    }
    // The end of a fade is posted above, so it leaves in this same batch.
    return std::exchange(posted, {});
}

void MovieController::post(MovieNotification::Kind kind, int32_t value)
{
    posted.push_back(MovieNotification{kind, value});
}

void setMovieControllerFactory(MovieControllerFactory factory)
{
    installedFactory = factory;
}

std::unique_ptr<MovieController> createMovieController(const std::string& location, bool localFile)
{
    if (installedFactory)
        return installedFactory(location, localFile);
    return std::make_unique<MovieController>(location, localFile);
}
