/*
 * Walks a small state machine and calls the delegate once for each step taken. The private helpers
 * each move from one exact state and do nothing in others, so the public events can chain them
 * without checking first. State is stored before the delegate is called, so a callback that asks
 * for it sees the new one.
 */
#include "velmar/platform/linux/LifeCycleMapper.h"

#include "velmar/platform/linux/PlatformAppDelegate.h"

void LifeCycleMapper::launch(PlatformApplication& application)
{
    if (state_.load() != State::notLaunched)
        return;
    state_.store(State::inactive);
    delegate_.applicationDidFinishLaunching(application);
    state_.store(State::active);
    delegate_.applicationDidBecomeActive();
}

void LifeCycleMapper::focusLost()
{
    resignActive();
}

void LifeCycleMapper::focusGained()
{
    // From background this passes through inactive to active, giving two callbacks; from inactive
    // only the second is made.
    enterForeground();
    if (state_.load() == State::inactive) {
        state_.store(State::active);
        delegate_.applicationDidBecomeActive();
    }
}

void LifeCycleMapper::minimised()
{
    resignActive();
    enterBackground();
}

void LifeCycleMapper::restored()
{
    enterForeground();
}

void LifeCycleMapper::quit()
{
    const State now = state_.load();
    if (now == State::notLaunched || now == State::terminated)
        return;
    // From active both steps run; from background neither does, and only the termination is
    // reported.
    resignActive();
    enterBackground();
    state_.store(State::terminated);
    delegate_.applicationWillTerminate();
}

void LifeCycleMapper::resignActive()
{
    if (state_.load() != State::active)
        return;
    state_.store(State::inactive);
    delegate_.applicationWillResignActive();
}

void LifeCycleMapper::enterBackground()
{
    if (state_.load() != State::inactive)
        return;
    state_.store(State::background);
    delegate_.applicationDidEnterBackground();
}

void LifeCycleMapper::enterForeground()
{
    if (state_.load() != State::background)
        return;
    state_.store(State::inactive);
    delegate_.applicationWillEnterForeground();
}
