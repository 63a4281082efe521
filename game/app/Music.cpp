/*
 * Changes the application's music by track name, sending every start, query and fade through the
 * one MusicOutput that musicOutput() hands out. switchMusic keeps the caller's current name up to
 * date, while the resume and pause functions only read that name. switchMenuAndGameMusic takes
 * both names from its caller and keeps no record of its own: it asks the output what is playing.
 */
#include "game/app/Music.h"

#include "velmar/io/sound/SoundAPI.h"

namespace {

// The sound engine's distance for a sound that follows the listener.
constexpr float kNotPositional = 100000.0f;

}  // namespace

MusicOutput soundEngineMusicOutput()
{
    MusicOutput out;
    out.start = [](const std::string& name, float volume) {
        playMusic(name, true, 0.0f, 0.0f, 0.0f, kNotPositional, volume);
    };
    out.isPlaying = [](const std::string& name) { return isSoundPlaying(name); };
    out.fadeIn = [](const std::string& name, float seconds) { fadeInSound(name, seconds); };
    out.fadeOut = [](const std::string& name, float seconds) { fadeOutSound(name, seconds); };
    return out;
}

MusicOutput& musicOutput()
{
    // Built on first use and never deleted, so it stays valid during static destruction at exit.
    // Callers share this one object, so a function replaced in it takes effect for later calls
    // too.
    static MusicOutput* output = new MusicOutput(soundEngineMusicOutput());
    return *output;
}

void switchMusic(std::string& current, const std::string& name, bool play, float volume)
{
    if (name == current)
        return;
    const std::string previous = current;
    current = name;
    MusicOutput& out = musicOutput();
    if (!previous.empty() && out.isPlaying(previous))
        out.fadeOut(previous, kMusicFadeSeconds);
    if (!name.empty() && play)
        out.start(name, volume);
}

void resumeMusicTrack(const std::string& current)
{
    if (current.empty())
        return;
    MusicOutput& out = musicOutput();
    if (out.isPlaying(current))
        out.fadeIn(current, kMusicFadeSeconds);
    else
        out.start(current, 1.0f);
}

void pauseMusicTrack(const std::string& current)
{
    MusicOutput& out = musicOutput();
    if (!current.empty() && out.isPlaying(current))
        out.fadeOut(current, kMusicFadeSeconds);
}

void startMusicFadingIn(const std::string& name)
{
    MusicOutput& out = musicOutput();
    out.start(name, 1.0f);
    out.fadeIn(name, kMusicFadeSeconds);
}

void switchMenuAndGameMusic(bool toGameScreen, const std::string& menuTrack, const std::string& gameTrack)
{
    MusicOutput& out = musicOutput();
    // Only the menu track is asked: on the way to the game screen with a silent menu track,
    // neither branch below runs.
    const bool menuPlaying = out.isPlaying(menuTrack);
    if (!toGameScreen && !menuPlaying) {
        out.fadeOut(gameTrack, kMusicFadeSeconds);
        startMusicFadingIn(menuTrack);
    } else if (toGameScreen && menuPlaying) {
        out.fadeOut(menuTrack, kMusicFadeSeconds);
        startMusicFadingIn(gameTrack);
    }
}
