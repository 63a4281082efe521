/*
 * Slides windows in and out through the two hooks that install sets on Window. openWindow puts the
 * window outside the screen, starts the tweens that bring it to the centre and adds the bars
 * behind its content. closeWindow reads the first bar's rotation to choose the way out, then lets
 * the bars fade. Both find bars by kBarName, so a bar whose name is cleared no longer counts. When
 * the animation that would report the end is missing, the finishing call is made directly, so the
 * window still reaches its end state.
 */
#include "game/app/WindowAnimation.h"

#include <algorithm>

#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/services/Device.h"

namespace WindowAnimation {
namespace {

constexpr int32_t kEaseSettle = 2;
constexpr int32_t kEaseSlide = 5;

// Holds the weak reference to the pause window, which clears it when that window dies.
Object& referenceHolder()
{
    // Created on first use and never deleted, so it is still there for anything that runs late at
    // shutdown.
    static Object* holder = new Object();
    return *holder;
}

Window* pauseWindow = nullptr;

void removeBars(Window* window)
{
    while (DisplayObject* bar = window->getChildByName(kBarName)) {
        // Without its name the bar cannot be found again, so each round of the loop moves on to
        // another one.
        bar->name.clear();
        window->removeChildAndRelease(bar);
    }
}

// An alternative clamp is mirrored about its own box.
Sprite* makeClamp(bool mirrorX, bool mirrorY)
{
    const bool alternative = randomChance(kAltClampChance);
    auto* clamp = new Sprite(alternative ? kClampAltFrame : kClampFrame, 0.0f, 0.0f);
    if (alternative) {
        // The mirror flags apply to the alternative clamp alone. With the registration at its
        // width, a scale of -1 swaps its left and right edges within the same box; without that it
        // would land one width to the left. The vertical registration is set later by addBar.
        float sx = 1.0f;
        if (mirrorX) {
            sx = -1.0f;
            clamp->setRegistrationX(clamp->width);
        }
        clamp->setScale(sx, mirrorY ? -1.0f : 1.0f, 1.0f);
    }
    return clamp;
}

void addBar(Window* window, int32_t k, bool horizontal)
{
    // On a 1024 by 768 screen this is 2148, or 1074 to each side of the middle at scale 1, so a
    // bar centred anywhere on the screen reaches both edges.
    const float length = 2.0f * std::max(screenMetrics.screenWidth, screenMetrics.screenHeight) + 100.0f;
    auto* bar = new Sprite(kBarFrame, 0.0f, 0.0f);
    bar->name = kBarName;
    bar->width = length;
    appendDimensionsInvalidated(bar);
    bar->setRegistrationAlignment(DisplayObject::kAlignCentre, DisplayObject::kAlignCentre, -1);
    const float f = k == 0 ? 0.25f : 0.75f;
    if (horizontal) {
        bar->setPosition(window->width * 0.5f, f * window->height, 0.0f);
    } else {
        bar->setRotationZ(-90.0f);
        bar->setPosition(f * window->width, window->height * 0.5f, 0.0f);
    }
    // Index 0 draws the bar behind the content, and openWindow counts on finding the newest bar
    // there.
    window->addChildAt(bar, 0);
    // Clamps are placed in the bar's own unrotated coordinates, so along an upright bar the
    // window's extent is its height. With a length of 2148 and an extent of 400 the window's edges
    // lie at 874 and 1274, and the clamps sit just outside them.
    const float extent = horizontal ? window->width : window->height;
    const bool mirrorY = horizontal ? k == 1 : k == 0;
    Sprite* first = makeClamp(true, mirrorY);
    first->setRegistrationY(first->height - 5.0f);
    first->setPosition((length - extent) * 0.5f - first->width - 2.0f, bar->height * 0.5f, 0.0f);
    bar->addChild(first);
    Sprite* second = makeClamp(false, mirrorY);
    second->setRegistrationY(second->height - 5.0f);
    second->setPosition((length + extent) * 0.5f + 1.0f, bar->height * 0.5f, 0.0f);
    bar->addChild(second);
}

}  // namespace

void openWindow(Window* window)
{
    if (window == nullptr)
        return;
    removeBars(window);
    const float s = window->transitionScale();
    if (window->scaleOnDesktop)
        window->setScale(s, s, window->scaleZ);
    const float cx = (screenMetrics.screenWidth - s * window->width) * 0.5f;
    const float cy = (screenMetrics.screenHeight - s * window->height) * 0.5f;
    // Horizontal bars go with a window rising from below, upright ones with a window coming from
    // the left. The pause window skips the draw; for others the chance is even.
    const bool horizontal = window == pauseWindow || !randomChance(0.5f);
    if (horizontal)
        window->setPosition(cx + randomSign() * kSideJitter,
                            screenMetrics.screenHeight + kSlideMargin - window->registrationY * window->scaleY,
                            window->z);
    else
        window->setPosition(-kSlideMargin - window->width - window->registrationX * window->scaleX,
                            cy + randomSign() * kSideJitter, window->z);
    // closeWindow leaves the window at alpha 0, so a window opened again needs this to be seen.
    tweenAlpha(window, 0, &window->alpha, true, 0.0f, 1.0f, 0.0f);
    Animation* slideX = nullptr;
    // The long slide takes 0.5 s, while the small sideways offset waits 0.3 s and then settles.
    // The x tween reports the end in both cases: after 0.6 s from below, after 0.5 s from the
    // left.
    if (horizontal) {
        tweenY(window, kEaseSlide, &window->y, true, kOpenSlide, cy, 0.0f);
        slideX = tweenX(window, kEaseSettle, &window->x, true, kSettleHorizontal, cx, kSettleDelay);
    } else {
        tweenY(window, kEaseSettle, &window->y, true, kSettleVertical, cy, kSettleDelay);
        slideX = tweenX(window, kEaseSlide, &window->x, true, kOpenSlide, cx, 0.0f);
    }
    if (slideX != nullptr) {
        playSound(kOpenSound);
        slideX->addEventListener(Animation::kFinished, FunctorWrapper(window, &Window::onOpenTransitionDone));
    } else {
        window->openFinished();
    }
    window->setCentredByTransition(true);
    for (int32_t k = 0; k < 2; ++k) {
        addBar(window, k, horizontal);
        // A low window keeps one bar, moved to its middle; the loop ends before the second is
        // made.
        if (window->height < kSingleBarHeight) {
            DisplayObject* bar = window->getChildAt(0);
            bar->setPosition(window->width * 0.5f, window->height * 0.5f, bar->z);
            break;
        }
    }
}

void closeWindow(Window* window)
{
    if (window == nullptr)
        return;
    // Has to be read before the loop below clears the names. A rotated bar sends the window out
    // past the right edge; an unrotated one, or none, sends it past the top.
    DisplayObject* firstBar = window->getChildByName(kBarName);
    float targetX = window->x;
    float targetY = -40.0f - window->height + window->registrationY * window->scaleY;
    if (firstBar != nullptr && firstBar->rotationZ != 0.0f) {
        targetX = screenMetrics.screenWidth + kSlideMargin + window->registrationX * window->scaleX;
        targetY = window->y;
    }
    tweenX(window, kEaseSlide, &window->x, true, kCloseSlide, targetX, 0.0f);
    tweenY(window, kEaseSlide, &window->y, true, kCloseSlide, targetY, 0.0f);
    // Lasts one frame and starts when the slide's 0.4 s are over, so its end marks the end of the
    // whole close.
    Animation* fade = tweenAlpha(window, 0, &window->alpha, true, frameSeconds, 0.0f, kCloseSlide);
    if (fade != nullptr) {
        playSound(kCloseSound);
        fade->addEventListener(Animation::kFinished, FunctorWrapper(window, &Window::onCloseTransitionDone));
    } else {
        window->alpha = 0.0f;
        appendCumulativeInvalidated(window);
        window->closeFinished();
    }
    // A fading bar stays a child until its animation releases it. Clearing the name first lets the
    // search reach the next bar, and keeps removeBars from deleting a bar that is still being
    // animated.
    while (DisplayObject* bar = window->getChildByName(kBarName)) {
        bar->name.clear();
        if (Animation* barFade = tweenAlpha(bar, 0, &bar->alpha, true, kBarFade, 0.0f, kBarFadeDelay))
            barFade->releaseTargetOnFinish = true;
        else
            window->removeChildAndRelease(bar);
    }
}

void install()
{
    Window::openTransitionHook = &openWindow;
    Window::closeTransitionHook = &closeWindow;
}

void setPauseWindow(Window* window)
{
    referenceHolder().setObjectReference(&pauseWindow, window);
}

Window* getPauseWindow()
{
    return pauseWindow;
}

}  // namespace WindowAnimation
