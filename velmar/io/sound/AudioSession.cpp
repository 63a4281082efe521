/*
 * Process-wide audio session state: the sound loader registers an interruption listener and sets
 * category and activity here, and posted interruptions go to that one listener.
 */
#include "velmar/io/sound/AudioSession.h"

AudioSession& AudioSession::shared()
{
    // Never destroyed: a loader torn down at exit may still call it.
    static AudioSession* session = new AudioSession();
    return *session;
}

void AudioSession::initialize(InterruptionListener newListener)
{
    std::lock_guard<std::mutex> guard(mutex);
    listener = newListener;
}

void AudioSession::setCategory(Category newCategory)
{
    category = newCategory;
}

void AudioSession::setActive(bool newActive)
{
    active = newActive;
}

void AudioSession::postInterruption(bool begins)
{
    InterruptionListener current;
    {
        // The pointer is copied under the mutex but called after it is released, so the listener
        // may call back into the session without deadlock.
        std::lock_guard<std::mutex> guard(mutex);
        current = listener;
    }
    if (current)
        current(begins);
}
