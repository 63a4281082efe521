#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "velmar/platform/linux/PlatformOptions.h"

// The drawing surface and its one OpenGL ES context: a window (SDL) or, with
// no display, an off-screen surface (EGL surfaceless). The engine's view
// framebuffer is a framebuffer object whose colour renderbuffer gets its
// storage here, sized to the drawable; presenting shows that renderbuffer.
//
// Mesa refuses to make a context current on one thread while another holds
// it, so the context moves between threads: released by one, taken by the
// next. When the engine's GL lock owns the hand-over (`setLockOwnsContext`),
// taking the lock's outermost level makes the context current and releasing
// it gives the context up; plain make-current requests then do nothing.
class GLContext {
public:
    enum class ColorFormat { rgba8, rgb565 };

    virtual ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // A window unless `options.headless` or there is no display; headless
    // when the window cannot be had. ES 3 first, then ES 2. On failure
    // logs an error line, answers none and `error` names what is missing.
    static std::unique_ptr<GLContext> create(const PlatformOptions& options, std::string* error);

    // 30 for an ES 3 context, 20 for ES 2.
    int apiVersion() const { return apiVersion_; }
    virtual bool isHeadless() const = 0;

    // Makes the context current on the calling thread. Fails (with an error
    // note) while another thread has it; true when this thread already has it.
    bool makeCurrent();
    // Gives the context up when the calling thread has it.
    void releaseCurrent();
    bool isCurrentOnThisThread() const;
    bool isCurrentOnAnyThread() const;

    // Bounds in points, the pixels per point and the drawable size in pixels.
    virtual int widthInPoints() const = 0;
    virtual int heightInPoints() const = 0;
    virtual float scale() const = 0;
    virtual int drawableWidth() const = 0;
    virtual int drawableHeight() const = 0;
    // Refreshes per second of the display the surface is shown on.
    virtual int refreshRate() const = 0;

    // Drawable properties: the colour format of the storage the drawable
    // gives; retained backing is always kept by a framebuffer object.
    void setDrawableProperties(ColorFormat format, bool retainedBacking);
    ColorFormat colorFormat() const { return colorFormat_; }
    bool retainedBacking() const { return retainedBacking_; }

    // Gives the bound renderbuffer (GL_RENDERBUFFER) the drawable's storage,
    // or takes it away. Needs the context current on this thread.
    bool allocateDrawableStorage();
    bool releaseDrawableStorage();
    // Shows the bound colour renderbuffer. Needs the context current.
    virtual bool present() = 0;

    // Shows the window and gives it the input focus; nothing headless.
    virtual void show() = 0;

    // The hand-over switch described above.
    void setLockOwnsContext(bool on) { lockOwnsContext_.store(on); }
    bool lockOwnsContext() const { return lockOwnsContext_.load(); }

    // Function-and-data callbacks for the engine; `data` is the GLContext.
    // Make the context current on the calling thread (nothing while the
    // lock owns the hand-over).
    static void makeCurrentCallback(void* data);
    // Allocate (true) or release (false) the bound renderbuffer's storage.
    static bool drawableStorageCallback(void* data, bool allocate);
    // The graphics lock's outermost level was taken / is about to be
    // released: the hand-over hooks a view installs.
    static void lockAcquiredCallback(void* data);
    static void lockReleasingCallback(void* data);

    // The last failure of this context, for error reports.
    std::string lastError() const;

protected:
    explicit GLContext(int apiVersion);

    virtual bool doMakeCurrent() = 0;
    virtual void doReleaseCurrent() = 0;
    void setLastError(std::string text);

private:
    int apiVersion_;
    ColorFormat colorFormat_ = ColorFormat::rgba8;
    bool retainedBacking_ = false;
    std::atomic<std::thread::id> owner_{};
    std::atomic<bool> lockOwnsContext_{false};
    mutable std::mutex errorMutex_;
    std::string lastError_;
};
