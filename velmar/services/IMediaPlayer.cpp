/*
 * Provides a do-nothing music player and makes it the current one at program start, unless another
 * is already set. Global event 7 repeats that check, so a pointer reset to null is filled again
 * while an installed player stays.
 */
#include "velmar/services/IMediaPlayer.h"

#include "velmar/engine/core/GlobalEvents.h"

// Null is a constant initialiser, so it is in place before the registration object's constructor
// runs and tests it.
IMediaPlayer* currentMediaPlayer = nullptr;

namespace {

void makeDefaultMediaPlayer()
{
    if (currentMediaPlayer == nullptr)
        currentMediaPlayer = getDefaultMediaPlayer();
}

void installDefaultMediaPlayer(Event*)
{
    makeDefaultMediaPlayer();
}

struct DefaultMediaPlayerRegistration {
    DefaultMediaPlayerRegistration()
    {
        makeDefaultMediaPlayer();
        addGlobalEventListener(7, FunctorWrapper(&installDefaultMediaPlayer));
    }
} defaultMediaPlayerRegistration;

}  // namespace

IMediaPlayer::IMediaPlayer()
{
    className = "IMediaPlayer";
}

IMediaPlayer::~IMediaPlayer() = default;

bool IMediaPlayer::startLibraryMusic()
{
    return false;
}

void IMediaPlayer::reservedOperation1() {}

void IMediaPlayer::reservedOperation2() {}

void IMediaPlayer::reservedOperation3() {}

void IMediaPlayer::reservedOperation4() {}

void IMediaPlayer::stopLibraryMusic() {}

void IMediaPlayer::reservedOperation5() {}

void IMediaPlayer::reservedOperation6() {}

void IMediaPlayer::reservedOperation7() {}

IMediaPlayer* getDefaultMediaPlayer()
{
    static IMediaPlayer* player = new IMediaPlayer();
    return player;
}

IMediaPlayer* getMediaPlayer()
{
    // The fallback also serves callers that run before the registration, such as another file's
    // static initialiser.
    return currentMediaPlayer ? currentMediaPlayer : getDefaultMediaPlayer();
}
