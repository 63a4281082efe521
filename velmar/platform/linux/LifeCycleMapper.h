#pragma once

#include <atomic>

class PlatformAppDelegate;
class PlatformApplication;

// Turns the desktop's window events (focus, minimise, restore, quit) into
// the delegate's life-cycle callbacks, keeping their order: a minimise while
// active first resigns active, a focus gained while in the background first
// enters the foreground, a quit walks through inactive and background before
// it terminates. Repeated events change nothing.
class LifeCycleMapper {
public:
    enum class State { notLaunched, active, inactive, background, terminated };

    explicit LifeCycleMapper(PlatformAppDelegate& delegate) : delegate_(delegate) {}

    // Launch ends with the application active.
    void launch(PlatformApplication& application);
    void focusLost();
    void focusGained();
    void minimised();
    void restored();
    void quit();

    State state() const { return state_.load(); }
    // Readable from any thread.
    bool isActive() const { return state_.load() == State::active; }
    bool hasTerminated() const { return state_.load() == State::terminated; }

private:
    void resignActive();
    void enterBackground();
    void enterForeground();

    PlatformAppDelegate& delegate_;
    std::atomic<State> state_{State::notLaunched};
};
