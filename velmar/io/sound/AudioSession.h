#pragma once

#include <atomic>
#include <mutex>

// The application's audio session. Linux has no such service, so this keeps
// the state the sound loader sets and reads, and delivers interruptions that
// its owner (or a test) posts, the way the device would.
class AudioSession {
public:
    enum Category { CategorySoloAmbientSound, CategoryAmbientSound }; // the first is the default
    // Called with true when an interruption begins and false when it ends.
    using InterruptionListener = void (*)(bool begins);

    static AudioSession& shared();

    void initialize(InterruptionListener listener);
    void setCategory(Category category);
    void setActive(bool active);
    Category getCategory() const { return category; }
    bool isActive() const { return active; }

    bool isOtherAudioPlaying() const { return otherAudioPlaying; }
    void setOtherAudioPlaying(bool playing) { otherAudioPlaying = playing; }

    // Delivered on the calling thread; nothing before initialize.
    void postInterruption(bool begins);

private:
    AudioSession() = default;

    std::mutex mutex;
    InterruptionListener listener = nullptr;
    std::atomic<Category> category{CategorySoloAmbientSound};
    std::atomic<bool> active{false};
    std::atomic<bool> otherAudioPlaying{false};
};
