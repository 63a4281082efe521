#pragma once

class GLContext;
class ThreadLock;

// The engine's recursive GL lock made the owner of the context hand-over:
// taking its outermost level makes the context current on the calling
// thread, releasing that level gives the context up, so whichever thread
// holds the lock can draw. Inner levels only count. Switches the context to
// lock ownership (plain make-current requests then do nothing).
class GLContextLock {
public:
    GLContextLock(ThreadLock& lock, GLContext& context);
    GLContextLock(const GLContextLock&) = delete;
    GLContextLock& operator=(const GLContextLock&) = delete;

    // The lock's result (0). When the context cannot be made current the
    // lock is held all the same and the failure is logged.
    int lock();
    void unlock();

    ThreadLock& threadLock() const { return lock_; }

    // The same for any recursive lock whose holder knows its depth: call
    // right after taking a level and right before releasing one.
    static void levelTaken(int depthNow, GLContext& context);
    static void levelReleasing(int depthNow, GLContext& context);

private:
    ThreadLock& lock_;
    GLContext& context_;
};
