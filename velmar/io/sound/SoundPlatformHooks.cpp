#include "velmar/io/sound/SoundPlatformHooks.h"

std::atomic<bool (*)()> soundApplicationActiveHook{nullptr};
std::atomic<bool (*)()> moviePlayingHook{nullptr};
std::atomic<bool> otherAudioPlayingAtMovieStart{false};

bool isSoundApplicationActive()
{
    bool (*hook)() = soundApplicationActiveHook.load();
    return hook && hook();
}

bool isMoviePlayingForSound()
{
    bool (*hook)() = moviePlayingHook.load();
    return hook && hook();
}
