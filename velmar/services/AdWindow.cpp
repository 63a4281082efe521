/*
 * Shows an image with an invisible button over it and opens the target when it is pressed. Opening
 * first checks the time stored for that target and hides the window again if the minimum interval
 * has not passed; otherwise the new time is stored. A press goes straight to openTarget or, when
 * asked for, through a shared confirm window whose labels are changed for this question and
 * restored after either answer.
 */
#include "velmar/services/AdWindow.h"

#include <cstdlib>

#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/Time.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/ConfirmWindow.h"
#include "velmar/io/DataManager.h"
#include "velmar/services/INetworking.h"

namespace {

// The pooled confirm window serves other questions afterwards.
void restoreConfirmLabels(Event* event)
{
    if (event != nullptr)
        if (auto* confirm = dynamic_cast<ConfirmWindow*>(static_cast<EventDispatcher*>(event->target)))
            confirm->resetButtonLabels();
}

}  // namespace

AdWindow::AdWindow(const std::string& adTarget, const std::string& imageName) : target(adTarget)
{
    className = "AdWindow";
    modalType = kAlertType;
    setPartColorAlpha(kPartBackground, 0x333333, 1.0f, 300.0f, 200.0f);
    setPartColor(kPartClose, 0x990000, 20.0f, 20.0f);
    image = new Sprite();
    if (!imageName.empty())
        image->setTexture(imageName);
    else
        image->setUntextured(true);
    addChildAt(image, getChildIndex(getBackground()) + 1);
    parts[kImagePart] = image;
    viewButton = new Button();
    viewButton->setPartColorAlpha(kPartBackground, 0x000000, 0.0f, image->width, image->height);
    // Taking the close button's index puts this button just beneath it, so the close button is not
    // covered where the two overlap.
    addChildAt(viewButton, getChildIndex(getCloseButton()));
    viewButton->addEventListener(kButtonClick, FunctorWrapper(this, &AdWindow::onViewPressed));
    updateLayout();
}

AdWindow::~AdWindow() = default;

void AdWindow::updateLayout()
{
    // Without an image the window keeps the background's size.
    const bool hasImage = image != nullptr && image->width > 0.0f && image->height > 0.0f;
    // A 320 by 480 image gives a background of 322 by 482, which leaves a margin of one unit on
    // each side once the image is centred.
    if (fitToImage && hasImage && getBackground() != nullptr) {
        // Sized in place: the part setters lay the window out again.
        getBackground()->width = image->width + 2.0f;
        getBackground()->height = image->height + 2.0f;
        appendDimensionsInvalidated(getBackground());
    }
    Window::updateLayout();
    if (image == nullptr)
        return;
    image->setPosition((width - image->width) * 0.5f, (height - image->height) * 0.5f, image->z);
    if (viewButton != nullptr) {
        viewButton->setPartSize(kPartBackground, image->width, image->height);
        viewButton->setPosition(image->x, image->y, viewButton->z);
    }
}

void AdWindow::onOpen()
{
    const int64_t since = secondsSinceShown();
    // An age of zero (never shown) or below zero (the clock was set back) lets the window open.
    // With an interval of 86400, a showing 3600 seconds ago hides it. The default interval is over
    // 31 years, in effect one showing per target.
    if (minimumInterval > 0 && since > 0 && since < minimumInterval) {
        hide(true);
        return;
    }
    Window::onOpen();
    // Checked after the base class has run, so a window that did not stay open is not recorded as
    // shown.
    if (isOpen() && !target.empty())
        setDataString("adWindow." + target, std::to_string(getTimeSeconds()), DeviceSection);
}

void AdWindow::opened() {}

void AdWindow::closed() {}

bool AdWindow::wasShown()
{
    return getLastShownTime() > 0;
}

int64_t AdWindow::getLastShownTime()
{
    if (target.empty())
        return 0;
    const std::string text = getDataString("adWindow." + target, DeviceSection);
    return text.empty() ? 0 : std::strtoll(text.c_str(), nullptr, 10);
}

int64_t AdWindow::secondsSinceShown()
{
    const int64_t shown = getLastShownTime();
    // Passed through unchanged, so that "never shown" does not turn into an age counted from the
    // epoch.
    return shown < 1 ? shown : getTimeSeconds() - shown;
}

void AdWindow::onViewPressed(Event*)
{
    if (target.empty()) {
        hide(true);
        return;
    }
    if (!confirmBeforeOpening) {
        openTarget();
        return;
    }
    if (topLayer == nullptr)
        return;
    ConfirmWindow* confirm = topLayer->showConfirm(kConfirmText, FunctorWrapper(this, &AdWindow::onOpenConfirmed), -1);
    if (confirm != nullptr) {
        confirm->setButtonLabels("VIEW", "Cancel");
        // Both answers need the listener, since either one ends this question and frees the window
        // for the next. Cancelling leaves the advertisement open.
        confirm->addEventListener(ConfirmWindow::kConfirmedEvent, FunctorWrapper(&restoreConfirmLabels));
        confirm->addEventListener(ConfirmWindow::kCancelledEvent, FunctorWrapper(&restoreConfirmLabels));
    }
}

void AdWindow::onOpenConfirmed(Event*)
{
    openTarget();
}

void AdWindow::openTarget()
{
    if (target.empty())
        return;
    if (target.find('.') != std::string::npos)
        getNetworking()->openURL(target);
    else
        getNetworking()->openAppStorePage(target);
    hide(true);
}
