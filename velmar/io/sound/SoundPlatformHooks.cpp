/*
 * Answers the sound code's questions about the application and movie player through replaceable
 * function pointers.
 */
#include "velmar/io/sound/SoundPlatformHooks.h"

#include "velmar/engine/app/VelmarApplication.h"

std::atomic<bool (*)()> soundApplicationActiveHook{nullptr};
std::atomic<bool (*)()> moviePlayingHook{nullptr};
std::atomic<bool> otherAudioPlayingAtMovieStart{false};

bool isSoundApplicationActive()
{
    if (bool (*hook)() = soundApplicationActiveHook.load())
        return hook();
    VelmarApplication* application = gameApplication.load();
    return application != nullptr && !application->isInBackground();
}

bool isMoviePlayingForSound()
{
    // Loaded once, so the pointer tested is also the one called.
    bool (*hook)() = moviePlayingHook.load();
    return hook && hook();
}
