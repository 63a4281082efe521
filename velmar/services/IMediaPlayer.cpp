#include "velmar/services/IMediaPlayer.h"

IMediaPlayer* currentMediaPlayer = nullptr;

IMediaPlayer::IMediaPlayer() = default;
IMediaPlayer::~IMediaPlayer() = default;

bool IMediaPlayer::startLibraryMusic()
{
    return false;
}

void IMediaPlayer::stopLibraryMusic() {}

IMediaPlayer* getDefaultMediaPlayer()
{
    static IMediaPlayer* player = new IMediaPlayer();
    return player;
}

IMediaPlayer* getMediaPlayer()
{
    return currentMediaPlayer ? currentMediaPlayer : getDefaultMediaPlayer();
}
