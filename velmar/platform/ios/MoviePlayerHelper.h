#pragma once

#include "velmar/platform/linux/MovieController.h"

// The overlay view over a playing movie: it observes the player's
// notifications, takes the touches and is the fade-out's delegate, and turns
// all of them into the movie events of the glue.
class MoviePlayerHelper {
public:
    // Touches that end closer than this to their press in x and in y are taps.
    static constexpr float kTapDistance = 10.0f;

    MoviePlayerHelper();
    ~MoviePlayerHelper();

    void observe(MovieController& player);
    void stopObserving();
    bool isObserving() const { return observedPlayer != nullptr; }

    // A notification of the observed player.
    void onNotification(const MovieNotification& notification);
    void touchBegan(float x, float y);
    void touchMoved(float x, float y);
    void touchEnded(float x, float y);

    bool viewAdded = false;
    float pressX = 0.0f;
    float pressY = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool inGameView = false;

private:
    MovieController* observedPlayer = nullptr;
    bool observingLoadState = false;
};
