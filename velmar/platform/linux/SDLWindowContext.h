#pragma once

#include <memory>
#include <string>

#include "velmar/platform/linux/GLContext.h"

struct SDL_Window;

// The windowed surface: an SDL window with an OpenGL ES 3 context (ES 2 when
// 3 is refused), RGBA8 colour and depth. The engine draws into its view
// framebuffer object; presenting blits that renderbuffer into the window's
// back buffer and swaps.
class SDLWindowContext final : public GLContext {
public:
    // Fails with "no display" when SDL finds only its off-screen or dummy
    // video driver on its own; asked for by name (SDL_VIDEODRIVER) they are
    // used like any display.
    static std::unique_ptr<SDLWindowContext> create(const PlatformOptions& options, std::string* error);
    ~SDLWindowContext() override;

    bool isHeadless() const override { return false; }
    int widthInPoints() const override;
    int heightInPoints() const override;
    float scale() const override;
    int drawableWidth() const override;
    int drawableHeight() const override;
    int refreshRate() const override { return refreshRate_; }
    bool present() override;
    void show() override;

    SDL_Window* window() const { return window_; }

private:
    using BlitFunction = void (*)(int, int, int, int, int, int, int, int, unsigned, unsigned);

    SDLWindowContext(int apiVersion, SDL_Window* window, void* glContext);

    bool doMakeCurrent() override;
    void doReleaseCurrent() override;

    SDL_Window* window_;
    void* glContext_;  // SDL_GLContext
    int refreshRate_ = 60;
    BlitFunction blit_ = nullptr;
    unsigned presentFramebuffer_ = 0;
};
