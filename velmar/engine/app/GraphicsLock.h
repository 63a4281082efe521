#pragma once

class ThreadLock;

// The recursive lock that every piece of GL work holds. There is one GL
// context: the platform may make it follow the lock, so that whichever
// thread holds the outermost level has the context current.
ThreadLock& getGraphicsLock();
void lockGraphics();
void unlockGraphics();

// `taken` runs right after a thread takes the outermost level, `releasing`
// right before it gives that level up. Set before the engine threads start;
// null hooks turn the hand-over off.
void setGraphicsLockHandOver(void (*taken)(void* data), void (*releasing)(void* data), void* data);

// Holds the graphics lock for a scope.
class GraphicsLockGuard {
public:
    GraphicsLockGuard() { lockGraphics(); }
    ~GraphicsLockGuard() { unlockGraphics(); }
    GraphicsLockGuard(const GraphicsLockGuard&) = delete;
    GraphicsLockGuard& operator=(const GraphicsLockGuard&) = delete;
};
