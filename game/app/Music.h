#pragma once

#include <functional>
#include <string>

// The application's one named music track: screens and the game session
// switch it by name, an empty name stops it.

// Where the track goes: the sound engine, or a recorder in tests.
struct MusicOutput {
    // Streams the track looped and not positional at the volume.
    std::function<void(const std::string& name, float volume)> start;
    std::function<bool(const std::string& name)> isPlaying;
    std::function<void(const std::string& name, float seconds)> fadeIn;
    std::function<void(const std::string& name, float seconds)> fadeOut;
};
// The sound engine's.
MusicOutput soundEngineMusicOutput();
MusicOutput& musicOutput();

constexpr float kMusicFadeSeconds = 1.0f;

// Makes name the current track. The same name again changes nothing;
// otherwise a playing previous track fades out, and a named track starts
// when play is set. The name is kept even when the sound engine refuses to
// play (music off, other audio), so that resuming can start it later.
void switchMusic(std::string& current, const std::string& name, bool play, float volume);
// Fades the track in when it plays, otherwise starts it again at full volume.
void resumeMusicTrack(const std::string& current);
// Fades a playing track out.
void pauseMusicTrack(const std::string& current);

// The generic layer's two tracks: entering the game screen fades the menu
// track out and the game track in, any other screen the other way round;
// nothing changes while the right one already plays (the menu track judged).
void switchMenuAndGameMusic(bool toGameScreen, const std::string& menuTrack, const std::string& gameTrack);
// Starts a track looped at full volume and fades it in.
void startMusicFadingIn(const std::string& name);
