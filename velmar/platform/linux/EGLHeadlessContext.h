#pragma once

#include <memory>
#include <string>

#include "velmar/platform/linux/GLContext.h"

// The headless surface: an EGL context on Mesa's surfaceless platform, with
// no window surface at all; the engine draws into its view framebuffer
// object, whose storage has the requested size. Presenting only flushes.
class EGLHeadlessContext final : public GLContext {
public:
    static std::unique_ptr<EGLHeadlessContext> create(const PlatformOptions& options, std::string* error);
    ~EGLHeadlessContext() override;

    bool isHeadless() const override { return true; }
    int widthInPoints() const override { return widthInPoints_; }
    int heightInPoints() const override { return heightInPoints_; }
    float scale() const override { return scale_; }
    int drawableWidth() const override { return drawableWidth_; }
    int drawableHeight() const override { return drawableHeight_; }
    // A timer stands for the display refresh.
    int refreshRate() const override { return 60; }
    bool present() override;
    void show() override {}

private:
    EGLHeadlessContext(int apiVersion, void* display, void* context, const PlatformOptions& options);

    bool doMakeCurrent() override;
    void doReleaseCurrent() override;

    void* display_;  // EGLDisplay
    void* context_;  // EGLContext
    int widthInPoints_;
    int heightInPoints_;
    float scale_;
    int drawableWidth_;
    int drawableHeight_;
};
