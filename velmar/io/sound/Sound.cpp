/*
 * Supplies silent defaults for an instance and the fade arithmetic that back ends share. Starting
 * a fade only records state, step and target; the code that advances it frame by frame must apply
 * them.
 */
#include "velmar/io/sound/Sound.h"

#include <algorithm>

#include "velmar/engine/core/FrameRate.h"
#include "velmar/io/sound/ISoundData.h"

namespace {

// A fade of zero seconds still takes one frame rather than dividing by zero.
float fadeFrames(float seconds)
{
    return std::max(1.0f, framesPerSecond * seconds);
}

} // namespace

Sound::~Sound() = default;

void Sound::refillStream() {}

bool Sound::isPlaying()
{
    return false;
}

void Sound::play() {}

void Sound::pause() {}

void Sound::stop() {}

void Sound::setPosition(float x, float y, float z)
{
    setSourcePosition(true, x, y, z);
}

void Sound::setSourcePosition(bool, float, float, float) {}

void Sound::fadeIn(float seconds)
{
    fadeState = 1;
    fadeStep = 1.0f / fadeFrames(seconds);
    // The volume at this moment becomes the goal, so set it before starting the fade.
    fadeTarget = getVolume();
}

void Sound::fadeOut(float seconds)
{
    fadeState = 2;
    // From volume 0.6 over 2 seconds at 30 frames per second, the step is -0.6 / 60 = -0.01.
    fadeStep = -getVolume() / fadeFrames(seconds);
    fadeTarget = 0.0f;
}

void Sound::stopFade()
{
    fadeState = 0;
    // Jumps straight to the end of the fade: the remembered volume after a fade-in, silence after
    // a fade-out.
    setVolume(fadeTarget);
}

void Sound::setRefDistance(float) {}

void Sound::setMaxDistance(float) {}

void Sound::setVolume(float) {}

float Sound::getVolume()
{
    return 0.0f;
}

void Sound::setLooping(bool loop)
{
    looping = loop;
}

bool Sound::isMusic()
{
    return data && data->streamed;
}

void Sound::requestStreamChunks() {}
