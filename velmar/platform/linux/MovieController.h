#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What a movie player posts to its observers; the glue receives them on the
// main thread's tick, as the platform's run loop would deliver them.
struct MovieNotification {
    enum Kind : int32_t {
        LoadStateChanged = 0,  // value: the new load state, 0 = unknown
        PlaybackFinished = 1,  // value: the finish reason
        ScalingModeChanged = 2,
        FadeFinished = 3,  // the movie view's alpha animation ended
    };
    Kind kind;
    int32_t value;
};

// The platform movie-player controller: plays one movie from a file or a
// URL in a view of its own. The desktop has no movie playback, so this one
// never loads: asked to play, it reports playback finished with an error and
// its view is never shown. Tests install controllers that can play.
class MovieController {
public:
    static constexpr int32_t kLoadStatePlayable = 1;
    static constexpr int32_t kFinishReasonEnded = 0;
    static constexpr int32_t kFinishReasonError = 1;
    static constexpr int32_t kFinishReasonUserExited = 2;
    enum ControlStyle : int32_t { ControlsNone = 0, ControlsEmbedded = 1, ControlsFullscreen = 2 };

    // The view the movie is drawn in, in screen points.
    struct View {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
        float alpha = 1.0f;
        bool inGameView = false;
        float backgroundColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    };

    MovieController(std::string location, bool localFile);
    virtual ~MovieController();
    MovieController(const MovieController&) = delete;
    MovieController& operator=(const MovieController&) = delete;

    virtual void prepareToPlay();
    virtual void play();
    virtual void stop();

    void setFullscreen(bool on) { fullscreen = on; }
    void setUsesApplicationAudioSession(bool on) { usesApplicationAudioSession = on; }
    // 0 none, 1 aspect fit, 2 aspect fill, 3 fill.
    void setScalingMode(int32_t mode);
    void setControlStyle(ControlStyle style) { controlStyle = style; }

    // Animates the view's alpha to `target` over `seconds`; FadeFinished follows.
    void animateViewAlpha(float target, float seconds);
    bool isFading() const { return animating; }
    // One turn of the run loop: advances the animation by `seconds` and hands
    // over what was posted since the last turn, oldest first.
    std::vector<MovieNotification> takeNotifications(float seconds);

    View view;
    const std::string location;
    const bool localFile;
    bool fullscreen = false;
    bool usesApplicationAudioSession = true;
    int32_t scalingMode = 1;
    ControlStyle controlStyle = ControlsEmbedded;
    bool playing = false;

protected:
    void post(MovieNotification::Kind kind, int32_t value);

private:
    std::vector<MovieNotification> posted;
    bool animating = false;
    float animationFrom = 1.0f;
    float animationTarget = 1.0f;
    float animationSeconds = 0.0f;
    float animationElapsed = 0.0f;
};

using MovieControllerFactory = std::unique_ptr<MovieController> (*)(const std::string& location, bool localFile);

// Null puts the desktop's own controller back.
void setMovieControllerFactory(MovieControllerFactory factory);
std::unique_ptr<MovieController> createMovieController(const std::string& location, bool localFile);
