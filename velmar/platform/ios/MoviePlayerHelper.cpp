#include "velmar/platform/ios/MoviePlayerHelper.h"

#include <cmath>
#include <utility>

#include "velmar/engine/app/EngineShellState.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/platform/ios/MoviePlayer.h"

MoviePlayerHelper::MoviePlayerHelper() = default;

// The desktop posts no window-became-key notification, so there is nothing
// left to stop observing here.
MoviePlayerHelper::~MoviePlayerHelper() = default;

void MoviePlayerHelper::observe(MovieController& player)
{
    observedPlayer = &player;
    observingLoadState = true;
}

void MoviePlayerHelper::stopObserving()
{
    observedPlayer = nullptr;
    observingLoadState = false;
}

// Every branch ends in onMovieEvent, which may release this view: nothing
// of it is touched after that call.
void MoviePlayerHelper::onNotification(const MovieNotification& notification)
{
    switch (notification.kind) {
    case MovieNotification::LoadStateChanged: {
        if (!observedPlayer || !observingLoadState || notification.value == 0)
            return;
        observingLoadState = false;
        MovieController::View& movieView = observedPlayer->view;
        float screenWidth = screenMetrics.frameScreenWidth;
        float screenHeight = screenMetrics.frameScreenHeight;
        if (interfaceRotation != 0.0f)
            std::swap(screenWidth, screenHeight);
        movieView.x = 0.0f;
        movieView.y = 0.0f;
        movieView.width = screenWidth;
        movieView.height = screenHeight;
        movieView.inGameView = true;
        inGameView = true;  // on top of the movie
        viewAdded = true;
        onMovieEvent(kMovieLoaded);
        return;
    }
    case MovieNotification::PlaybackFinished:
        if (observedPlayer)
            onMovieEvent(kMoviePlaybackFinished);
        return;
    case MovieNotification::ScalingModeChanged:
        if (observedPlayer)
            onMovieEvent(kMovieScalingModeChanged);
        return;
    case MovieNotification::FadeFinished:
        // As the fade-out's delegate, not an observer.
        onMovieEvent(kMoviePlaybackFinished);
        return;
    }
}

void MoviePlayerHelper::touchBegan(float x, float y)
{
    pressX = x;
    pressY = y;
    onMovieEvent(kMovieTouchBegan);
}

void MoviePlayerHelper::touchMoved(float, float)
{
    onMovieEvent(kMovieTouchMoved);
}

void MoviePlayerHelper::touchEnded(float x, float y)
{
    const bool tap = std::fabs(x - pressX) < kTapDistance && std::fabs(y - pressY) < kTapDistance;
    onMovieEvent(tap ? kMovieTapped : kMovieTouchEndedAway);
}
