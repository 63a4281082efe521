/*
 * Runs the layer above the rest of the scene: pooled alert windows, a column of timed messages,
 * the ping display, the cursors and the covers for screen transitions. Alerts reuse a closed
 * window of the right kind before a new one is made, and all of them open through presentAlert.
 * Messages become labels that are released by their own fade-out, and warnings from the data store
 * reach them through the update thread's queue. Adding a child or opening a window restores the
 * stacking order. For the bar transition, transitionOut leaves named bars behind that transitionIn
 * later finds and shrinks.
 */
#include "velmar/engine/app/TopLayer.h"

#include <algorithm>

#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/FunctorQueues.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/input/Mouse.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/AlertWindow.h"
#include "velmar/engine/ui/ConfirmWindow.h"
#include "velmar/engine/ui/InputTextFieldWindow.h"
#include "velmar/engine/ui/LabelBox.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/LayoutManager.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/io/Data.h"
#include "velmar/io/DataStoreHooks.h"
#include "velmar/io/fonts/FontCache.h"
#include "velmar/services/IGameNetwork.h"

namespace {

constexpr int32_t kFrameTick = 14;
constexpr int32_t kAfterUpdate = 15;
constexpr char kDeleted[] = "deleted";
// Links the two halves of the bar transition: transitionOut gives the name and transitionIn
// searches for it.
constexpr char kBarName[] = "transitionBar";
// Used when a fade-out is asked for with a negative duration.
constexpr float kDefaultFadeOut = 0.6f;

void refreshFocusCursorEachFrame(Event*)
{
    FocusManager::refreshFocusCursor();
}

bool isLabelBox(const DisplayObject* object)
{
    // Compares the class name, so a subclass that reports another name does not count. The static
    // casts to LabelBox further down rely on this check.
    return object != nullptr && object->getClassName() == "LabelBox";
}

std::string messageText(LabelBox* label)
{
    TextField* field = label->getTextField();
    if (field == nullptr)
        return std::string();
    // For markup the source is compared, since that is the text the caller passed in; the
    // displayed text may differ from it.
    return field->isMarkup() ? field->getSourceText() : field->getText();
}

// The pointer device's cursor slots act on the current top layer's sprite.
void setCursorSpriteHidden(bool hidden)
{
    if (velmarApplication == nullptr || topLayer == nullptr)
        return;
    Sprite* sprite = topLayer->getCursorSprite();
    if (sprite == nullptr)
        return;
    if (hidden) {
        // Hiding is refused while the topmost open window wants the mouse cursor. Windows of this
        // layer are asked first, and those of the 2D layer only if none is open here. Showing the
        // cursor is never refused.
        Window* top = Window::topOpenWindowOf(topLayer);
        if (top == nullptr)
            top = Window::topOpenWindowOf(layer2D);
        if (top != nullptr && top->showsMouseCursor)
            return;
    }
    sprite->alpha = hidden ? 0.0f : 1.0f;
    appendCumulativeInvalidated(sprite);
}

// The data store may warn from any thread; the top layer lives on the update thread.
void showQueuedMessage(Data* message)
{
    if (message == nullptr)
        return;
    showMessage(message->child("text").text, message->child("option").intValue,
                message->child("seconds").floatValue);
}

void queueMessage(const std::string& text, int option, float seconds)
{
    auto* message = new Data();
    // The values travel as text and are read back as numbers on the other side: 2.5 seconds is
    // sent as "2.500000".
    message->child("text").setValue(text);
    message->child("option").setValue(std::to_string(option));
    message->child("seconds").setValue(std::to_string(seconds));
    queueFunctor(kUpdateThreadQueue, FunctorWrapper(&showQueuedMessage), message);
}

// Connects the hooks during static initialization, before a top layer exists, so the functions
// behind them have to cope with a null topLayer.
struct TopLayerHooks {
    TopLayerHooks()
    {
        mouseCursorSpriteHook = &setCursorSpriteHidden;
        showMessageHook = &queueMessage;
    }
} topLayerHooks;

// Confirm windows report the confirmation to the callback.
ConfirmWindow* withConfirmListener(AlertWindow* window, const FunctorWrapper& callback)
{
    // No window means that nothing was shown, and the callback is then not attached to anything.
    if (window == nullptr)
        return nullptr;
    window->addEventListener(ConfirmWindow::kConfirmedEvent, callback);
    return dynamic_cast<ConfirmWindow*>(window);
}

}  // namespace

void showMessage(const std::string& text, int32_t option, float seconds)
{
    // A message that arrives while there is no top layer is dropped.
    if (topLayer != nullptr)
        topLayer->showMessageDefault(text, option, seconds);
}

// ---- life ---------------------------------------------------------------------------------

TopLayer::TopLayer()
{
    className = "TopLayer";
    messageColumn = new Layout(0, 10.0f, 2.0f);
    // This layer's addChild re-stacks through keepOnTop, which reads pingText, transitionLayer and
    // pinnedWindow too. Those not created yet must be null at this point.
    addChild(messageColumn);
    if (LayoutEntry* entry = getLayoutManager()->registerComponent(messageColumn, "layerMessages", 1, true, 0.0f,
                                                                   0.0f, 0.0f))
        entry->scaled = true;
    pingText = new TextField(secondaryFont, 4, 8, 9);
    // Starts invisible; update() shows it during an online match.
    pingText->alpha = 0.0f;
    appendCumulativeInvalidated(pingText);
    addChild(pingText);
    if (LayoutEntry* entry = getLayoutManager()->registerComponent(pingText, "pingText", 6, true, 5.0f, 5.0f, 0.0f))
        entry->scaled = true;
    transitionLayer = new DisplayObject();
    addChild(transitionLayer);

    // Read once, so the texts below keep the name of the network that is present now. A later
    // change has to go through setAlertText.
    const std::string service = currentGameNetwork != nullptr ? currentGameNetwork->getServiceName() : std::string();
    alertTexts["loading"] = "Loading...";
    alertTexts["pleaseWait"] = "Please wait...";
    alertTexts["GameCenter.notAvailable"] = service + " is not available on this device.";
    alertTexts["GameCenter.notLoggedIn"] = "You must be logged into " + service + ".";
    alertTexts["IAP.connectionError"] = "Please make sure you are connected to the internet.";
    alertTexts["IAP.invalidProductError"] = "You are trying to buy an invalid or unavailable product.";
    alertTexts["IAP.permissionsError"] = "You do not have the necessary permissions to make purchases.";
    alertTexts["IAP.purchaseError"] = "There was a problem completing your purchase.";
    alertTexts["IAP.purchaseComplete"] = "Success!";

    // Decided once, at construction. The size listener is added only along with the sprite, and
    // the destructor uses the sprite to tell whether to remove it.
    if (currentMouse != nullptr && currentMouse->softwareCursor) {
        cursorSprite = new Sprite("cursor.png", 64.0f, 64.0f);
        cursorSprite->width = 20.0f;
        cursorSprite->height = 20.0f;
        appendDimensionsInvalidated(cursorSprite);
        cursorSprite->setRegistrationAlignment(2, 0, -1);
        addChild(cursorSprite);
        addGlobalEventListener(kFrameTick, FunctorWrapper(this, &TopLayer::updateCursorSize));
    }
    DisplayObject* focusCursor = FocusManager::getCursor();
    // The focus cursor is shared through FocusManager. Only a cursor without a parent gets a
    // refresh listener here; one that already has a parent is just moved over to this layer.
    if (focusCursor->getParent() == nullptr) {
        refreshesFocusCursor = true;
        addGlobalEventListener(kAfterUpdate, FunctorWrapper(&refreshFocusCursorEachFrame));
    }
    focusCursor->removeFromParent();
    addChild(focusCursor);
}

TopLayer::~TopLayer()
{
    if (messageColumn != nullptr) {
        removeChildAndRelease(messageColumn);
        messageColumn = nullptr;
    }
    // The listener is bound to this object, so it has to go before the object does.
    if (cursorSprite != nullptr)
        removeGlobalEventListener(kFrameTick, FunctorWrapper(this, &TopLayer::updateCursorSize));
    DisplayObject* focusCursor = FocusManager::cursor;
    // Another layer may have taken the cursor over in the meantime, as the constructor does, and
    // then it is no longer this layer's to detach.
    if (focusCursor != nullptr && focusCursor->getParent() == this) {
        removeChild(focusCursor);
        removeGlobalEventListener(kAfterUpdate, FunctorWrapper(&refreshFocusCursorEachFrame));
    }
    // The pooled windows outlive this part of the layer until the 2D layer releases them.
    for (const PooledAlert& entry : alerts)
        entry.window->removePropertyListener(kDeleted, FunctorWrapper(this, &TopLayer::onAlertDeleted));
    alerts.clear();
    alertTexts.clear();
}

// The constructor has already built the content.
void TopLayer::buildContent() {}

// ---- stacking -----------------------------------------------------------------------------

void TopLayer::keepOnTop()
{
    // Each child is moved to the end in turn, so the list reads from bottom to top: pinned window,
    // ping text, messages, and the transition layer above them all. Parts not yet created or not
    // children of this layer are skipped.
    for (DisplayObject* child : {static_cast<DisplayObject*>(pinnedWindow), static_cast<DisplayObject*>(pingText),
                                 static_cast<DisplayObject*>(messageColumn), transitionLayer}) {
        if (child != nullptr && child->getParent() == this)
            setChildIndex(child, getNumChildren() - 1);
    }
}

DisplayObject* TopLayer::addChild(DisplayObject* child)
{
    // The new child first goes in by the base class's rules and is then overtaken by the parts
    // that stay on top.
    DisplayObject* added = Layer2D::addChild(child);
    keepOnTop();
    return added;
}

void TopLayer::openWindow(Window* window, int32_t modalType, bool animate)
{
    Layer2D::openWindow(window, modalType, animate);
    keepOnTop();
    // Raised last, so the software cursor is above even the transition layer until the next
    // addChild re-stacks the children.
    if (cursorSprite != nullptr && cursorSprite->getParent() == this)
        setChildIndex(cursorSprite, getNumChildren() - 1);
}

// ---- alerts -------------------------------------------------------------------------------

std::vector<AlertWindow*> TopLayer::getAlerts() const
{
    std::vector<AlertWindow*> windows;
    for (const PooledAlert& entry : alerts)
        windows.push_back(entry.window);
    return windows;
}

void TopLayer::pool(AlertWindow* window)
{
    // The id is kept beside the pointer because the deletion notice carries only the id, and the
    // window itself must not be read at that point.
    alerts.push_back(PooledAlert{window, window->getId()});
    window->addPropertyListener(kDeleted, FunctorWrapper(this, &TopLayer::onAlertDeleted));
}

void TopLayer::onAlertDeleted(int32_t objectId)
{
    alerts.erase(std::remove_if(alerts.begin(), alerts.end(),
                                [objectId](const PooledAlert& entry) { return entry.id == objectId; }),
                 alerts.end());
}

AlertWindow* TopLayer::findIdleAlert(bool confirm)
{
    // The kind has to match because plain and confirm alerts are different classes, and
    // withConfirmListener casts the result.
    for (const PooledAlert& entry : alerts)
        if (entry.window->isConfirm == confirm && !entry.window->isOpen())
            return entry.window;
    return nullptr;
}

AlertWindow* TopLayer::findAlertNamed(const std::string& alertName)
{
    // The first match wins. An empty name finds the first unnamed window, so callers that need one
    // particular window must pass a real name.
    for (const PooledAlert& entry : alerts)
        if (entry.window->name == alertName)
            return entry.window;
    return nullptr;
}

AlertWindow* TopLayer::createAlert(const std::string& alertName, const std::string& text, bool confirm)
{
    // A name already in the pool gives null, not a second window. Unnamed windows may exist in any
    // number.
    if (!alertName.empty() && findAlertNamed(alertName) != nullptr)
        return nullptr;
    AlertWindow* window = confirm ? new ConfirmWindow() : new AlertWindow();
    if (confirm)
        window->setPartColor(kPartBackground, 0x333333, 250.0f, 150.0f);
    else
        window->setPartColor(kPartBackground, 0x333333, 200.0f, 120.0f);
    window->name = alertName;
    window->setMessage(text);
    addWindow(window);
    pool(window);
    return window;
}

// Does nothing here; presentAlert calls it with the window just before opening it.
void TopLayer::alertsChanged(AlertWindow*, bool) {}

AlertWindow* TopLayer::presentAlert(AlertWindow* window, bool confirm, int32_t type)
{
    // Lets the callers pass on a failed creation unchecked.
    if (window == nullptr)
        return nullptr;
    // A negative type stands for the layer's default modal type.
    if (type < 0)
        type = alertModalType;
    alertsChanged(window, confirm);
    openWindow(window, type, true);
    dispatchEvent(kAlertShownEvent);
    return window;
}

AlertWindow* TopLayer::showAlert(const std::string& text, bool confirm, int32_t type)
{
    if (text.empty())
        return nullptr;
    AlertWindow* window = findIdleAlert(confirm);
    if (window != nullptr) {
        // A reused window may still carry the key of an earlier keyed alert. Left in place, a
        // later closeAlert with that key would close this unrelated message.
        window->name.clear();
        window->setMessage(text);
    } else {
        window = createAlert(std::string(), text, confirm);
    }
    return presentAlert(window, confirm, type);
}

AlertWindow* TopLayer::showKeyedAlert(const std::string& key, bool confirm, int32_t type)
{
    auto text = alertTexts.find(key);
    if (text == alertTexts.end())
        return nullptr;
    // A window that already has the key comes first, open or not, so showing the same key twice
    // refreshes one window. Next comes an idle window, which loses its earlier name, and only then
    // a new one.
    AlertWindow* window = findAlertNamed(key);
    if (window != nullptr) {
        window->setMessage(text->second);
    } else if ((window = findIdleAlert(confirm)) != nullptr) {
        window->name = key;
        window->setMessage(text->second);
    } else {
        window = createAlert(key, text->second, confirm);
    }
    return presentAlert(window, confirm, type);
}

AlertWindow* TopLayer::showAlertMessage(const std::string& text, int32_t type)
{
    return showAlert(text, false, type);
}

AlertWindow* TopLayer::showKeyedAlertMessage(const std::string& key, int32_t type)
{
    return showKeyedAlert(key, false, type);
}

ConfirmWindow* TopLayer::showConfirm(const std::string& text, const FunctorWrapper& callback, int32_t type)
{
    if (text.empty())
        return nullptr;
    return withConfirmListener(showAlert(text, true, type), callback);
}

ConfirmWindow* TopLayer::showKeyedConfirm(const std::string& key, const FunctorWrapper& callback, int32_t type)
{
    return withConfirmListener(showKeyedAlert(key, true, type), callback);
}

void TopLayer::setAlertText(const std::string& key, const std::string& text)
{
    // Adds the key or replaces its text. A window already showing the old text keeps it until the
    // key is shown again.
    alertTexts[key] = text;
}

void TopLayer::closeAlert(const std::string& alertName)
{
    // The window stays in the pool for reuse, unlike in closeAlertNamed. The event goes out
    // whether or not the name was found.
    closeWindow(findAlertNamed(alertName), true);
    dispatchEvent(kAlertClosedEvent);
}

void TopLayer::closeAllAlerts()
{
    // By window rather than by name: unnamed windows share the empty name.
    for (AlertWindow* window : getAlerts()) {
        // Walks the copy made by getAlerts, so closing may change the pool. Every pooled window
        // gets an event, including those that were not open.
        closeWindow(window, true);
        dispatchEvent(kAlertClosedEvent);
    }
}

void TopLayer::closeAlertNamed(const std::string& alertName)
{
    AlertWindow* window = findAlertNamed(alertName);
    if (window == nullptr)
        return;
    // The argument is a reference and could belong to something that changes while the window is
    // removed, so the loop compares with a copy.
    const std::string droppedName = alertName;
    removeWindow(window);
    for (auto entry = alerts.begin(); entry != alerts.end();) {
        if (entry->window->name != droppedName) {
            ++entry;
            continue;
        }
        // Unhooked before the entry goes, so the release below does not call back into the pool.
        entry->window->removePropertyListener(kDeleted, FunctorWrapper(this, &TopLayer::onAlertDeleted));
        entry = alerts.erase(entry);
    }
    // Out of the layer and the pool, nothing else would ever delete it.
    window->release(1);
}

void TopLayer::closeAlertLike(EventDispatcher* other)
{
    // The name is copied because the dispatcher may be the very window that closeAlertNamed
    // releases.
    if (other != nullptr)
        closeAlertNamed(std::string(other->name));
}

void TopLayer::removeAllWindows()
{
    // The pool is kept, so the alert windows can still be found and shown again.
    Layer2D::removeAllWindows();
}

void TopLayer::releaseAllWindows()
{
    // The pool is emptied before the base class releases the windows, so it holds no pointers to
    // deleted ones and gets no notices during the release.
    for (const PooledAlert& entry : alerts)
        entry.window->removePropertyListener(kDeleted, FunctorWrapper(this, &TopLayer::onAlertDeleted));
    alerts.clear();
    Layer2D::releaseAllWindows();
}

// ---- messages -----------------------------------------------------------------------------

void TopLayer::fadeInSprite(Sprite* sprite, float duration, float delay)
{
    if (sprite == nullptr)
        return;
    // Negative times are raised to zero, so a duration of -1 means no gradual fade. The true asks
    // to replace a running alpha animation, such as a pending fade-out.
    tweenAlpha(sprite, 0, &sprite->alpha, true, std::max(duration, 0.0f), 1.0f, std::max(delay, 0.0f));
}

void TopLayer::fadeOutSprite(Sprite* sprite, bool overwrite, float duration, float delay)
{
    if (sprite == nullptr)
        return;
    // A negative duration selects the default of 0.6 seconds, while zero stays zero. The sprite is
    // released when the fade ends, so callers must not keep using it after that.
    if (Animation* fade = tweenAlpha(sprite, 0, &sprite->alpha, overwrite, duration < 0.0f ? kDefaultFadeOut : duration,
                                     0.0f, std::max(delay, 0.0f)))
        fade->releaseTargetOnFinish = true;
}

LabelBox* TopLayer::createMessageLabel(const std::string& text, int32_t)
{
    auto* label = new LabelBox();
    label->autoSize = false;
    label->setPadding(10.0f, -1.0f, -1.0f, -1.0f);
    // The column's margin is taken off on both sides: a layer width of 320 with a margin of 10
    // gives a label of 300.
    const float labelWidth = width - 2.0f * (messageColumn != nullptr ? messageColumn->margin : 0.0f);
    label->setPartColorAlpha(kPartBackground, 0x000000, 0.8f, labelWidth, 30.0f);
    if (TextField* field = label->getTextField())
        label->setPartSize(kPartLabel, labelWidth, field->height);
    label->setPartText(kPartLabel, text);
    return label;
}

void TopLayer::retimeMessage(LabelBox* label, float duration)
{
    // The fade-in replaces the pending fade-out, and the new fade-out must not replace the
    // fade-in, hence the false and the extra 0.1. For 3 seconds, the label is full at 0.1, starts
    // fading at 3.1 and is gone at 3.7.
    fadeInSprite(label, 0.1f, 0.0f);
    fadeOutSprite(label, false, -1.0f, duration + 0.1f);
}

LabelBox* TopLayer::showMessage(const std::string& text, int32_t arg, float duration, int32_t mode)
{
    if (messageColumn == nullptr)
        return nullptr;
    if (mode == -1)
        mode = defaultMessageMode;
    const int32_t count = messageColumn->getNumChildren();
    // With "A" and "B" in the column and a new "A", kRetimeNewest compares only with "B" and adds
    // a label, while kRetimeAny extends the first "A". Both return null after extending, so null
    // does not mean that the message is not visible.
    if (mode == kRetimeNewest && count > 0) {
        DisplayObject* last = messageColumn->getChildAt(count - 1);
        if (isLabelBox(last) && messageText(static_cast<LabelBox*>(last)) == text) {
            retimeMessage(static_cast<LabelBox*>(last), duration);
            return nullptr;
        }
    } else if (mode == kRetimeAny) {
        for (int32_t i = 0; i < count; ++i) {
            DisplayObject* child = messageColumn->getChildAt(i);
            if (isLabelBox(child) && messageText(static_cast<LabelBox*>(child)) == text) {
                retimeMessage(static_cast<LabelBox*>(child), duration);
                return nullptr;
            }
        }
    }
    LabelBox* label = createMessageLabel(text, arg);
    if (label == nullptr)
        return nullptr;
    messageColumn->addChild(label);
    fadeInSprite(label, -1.0f, duration);
    // The fade-out waits for the duration and then takes 0.6 seconds, so 2 seconds means gone
    // after 2.6. A negative duration starts none, and the label stays until something else fades
    // it.
    if (duration >= 0.0f)
        fadeOutSprite(label, true, -1.0f, duration);
    return label;
}

LabelBox* TopLayer::showMessageDefault(const std::string& text, int32_t arg, float duration)
{
    return showMessage(text, arg, duration, -1);
}

bool TopLayer::removeMessage(const std::string& text)
{
    if (messageColumn == nullptr)
        return false;
    std::vector<LabelBox*> matching;
    for (int32_t i = 0; i < messageColumn->getNumChildren(); ++i) {
        DisplayObject* child = messageColumn->getChildAt(i);
        if (isLabelBox(child) && messageText(static_cast<LabelBox*>(child)) == text)
            matching.push_back(static_cast<LabelBox*>(child));
    }
    // The labels stay in the column until their fades end, so a repeated call in that time finds
    // them again and also returns true.
    for (LabelBox* label : matching)
        fadeOutSprite(label, true, -1.0f, 0.0f);
    return !matching.empty();
}

void TopLayer::clearMessages(float duration)
{
    if (messageColumn == nullptr)
        return;
    std::vector<LabelBox*> labels;
    for (int32_t i = 0; i < messageColumn->getNumChildren(); ++i)
        if (isLabelBox(messageColumn->getChildAt(i)))
            labels.push_back(static_cast<LabelBox*>(messageColumn->getChildAt(i)));
    // Collected first, so that starting the fades cannot disturb the walk over the column.
    // Children that are not labels are left alone.
    for (LabelBox* label : labels)
        fadeOutSprite(label, true, duration, 0.0f);
}

// ---- other --------------------------------------------------------------------------------

void TopLayer::setPinnedWindow(Window* window)
{
    Window* old = pinnedWindow;
    if (old == window)
        return;
    if (old != nullptr) {
        // Cleared before the window is removed, so keepOnTop cannot meet a pinned window that is
        // on its way out.
        setObjectReference(&pinnedWindow, static_cast<Window*>(nullptr));
        removeAndReleaseWindow(old);
    }
    // Set before addWindow, so re-stacking during the call already treats the window as pinned.
    // Null only unpins the old one.
    setObjectReference(&pinnedWindow, window);
    if (window != nullptr) {
        addWindow(window);
        window->show(true, -1);
    }
}

void TopLayer::setCursorSize(float size, float maxSize)
{
    // Takes effect at the next updateCursorSize, and only if there is a software cursor.
    cursorSize = size;
    cursorMaxSize = maxSize;
}

void TopLayer::updateCursorSize(Event*)
{
    if (cursorSprite == nullptr)
        return;
    const float scale = screenScale > 0.0f ? screenScale : 1.0f;
    // The lower bound is 50 divided by the screen scale: at scale 2 a size of 20 becomes 25. The
    // maximum is applied last and wins over that bound, so a maximum of 24 gives 24.
    const float size = std::min(std::max(cursorSize, 50.0f / scale), cursorMaxSize);
    cursorSprite->width = size;
    cursorSprite->height = size;
    appendDimensionsInvalidated(cursorSprite);
    cursorSprite->setRegistrationAlignment(2, 0, -1);
    if (currentMouse != nullptr)
        cursorSprite->setPosition(currentMouse->x, currentMouse->y, 0.0f);
}

InputTextFieldWindow* TopLayer::showTextInput(const std::string& title, const FunctorWrapper& callback,
                                              const std::string& style, int32_t maxLength)
{
    auto* window = new InputTextFieldWindow();
    window->removeWhenClosed = true;
    addWindow(window);
    window->setTitle(title, style);
    // Anything below 1 selects a limit of 256.
    window->maxLength = maxLength < 1 ? 256 : maxLength;
    window->addEventListener(InputTextFieldWindow::kTextEnteredEvent, callback);
    window->addEventListener(Window::kClosedEvent, FunctorWrapper(this, &TopLayer::onTextInputClosed));
    window->show(true, -1);
    return window;
}

void TopLayer::onTextInputClosed(Event* event)
{
    if (event == nullptr || event->target == nullptr)
        return;
    auto* window = static_cast<EventDispatcher*>(event->target);
    // Removes all text listeners, including the caller's callback, so a closed window cannot
    // report text any more.
    window->removeEventListenersOfType(InputTextFieldWindow::kTextEnteredEvent);
    window->removeEventListener(Window::kClosedEvent, FunctorWrapper(this, &TopLayer::onTextInputClosed));
}

void TopLayer::update()
{
    if (pingText == nullptr)
        return;
    const int32_t ping = currentGameNetwork != nullptr ? currentGameNetwork->roundTripTime : 0;
    // Without a network the ping is 0, so the test for at least 1 also guards the pointer used
    // after it.
    if (showPing && ping >= 1 && currentGameNetwork->isInOnlineMatch()) {
        pingText->alpha = 0.6f;
        pingText->setTextFormat("Ping: %d", ping);
        // Up to 100 is green, 101 to 250 yellow, and anything above that red.
        pingText->setColor(ping <= 100 ? 0x66FF66 : ping <= 250 ? 0xFFFF66 : 0xFF6666);
    } else {
        pingText->alpha = 0.0f;
    }
    appendCumulativeInvalidated(pingText);
}

// ---- screen transitions -------------------------------------------------------------------

int32_t TopLayer::transitionIn()
{
    // Returning 0 means that no finished event will follow; with 1 it is scheduled below.
    if (transitionStyle == kTransitionNone)
        return 0;
    const float step = frameSeconds * static_cast<float>(framesPerTick);
    float t = 0.0f;
    if (transitionStyle == kTransitionBars) {
        int32_t bars = 0;
        float delay = 0.0f;
        while (DisplayObject* bar = transitionLayer->getChildByName(kBarName)) {
            // The name has to be cleared, because the loop would otherwise find the same bar again
            // and never end.
            bar->name.clear();
            if (Animation* shrink = tweenScaleX(bar, 0, &bar->scaleX, true, 0.16f, 0.0f, delay))
                shrink->releaseTargetOnFinish = true;
            delay += step;
            ++bars;
        }
        // Seven bars with a step of 0.05 start the last one at 0.3 and finish it at 0.46, inside
        // the resulting 0.55.
        t = static_cast<float>(bars) * step + 0.2f;
    } else if (transitionStyle == kTransitionFade) {
        auto* cover = new Fill(transitionColour, screenMetrics.screenWidth, screenMetrics.screenHeight, 1.0f);
        transitionLayer->addChild(cover);
        if (Animation* fade = tweenAlpha(cover, 0, &cover->alpha, true, 0.4f, 0.0f, frameSeconds))
            fade->releaseTargetOnFinish = true;
        t = 0.4f;
    }
    // The extra frame matches the one-frame delay of the fade, so the cover is clear when the
    // event is due. The focus cursor stays hidden for the same span.
    dispatchTransitionFinishedAfter(t + frameSeconds);
    FocusManager::hideFocusCursorFor(t + frameSeconds);
    return 1;
}

int32_t TopLayer::transitionOut()
{
    if (transitionStyle == kTransitionNone)
        return 0;
    const float step = frameSeconds * static_cast<float>(framesPerTick);
    float t = 0.0f;
    if (transitionStyle == kTransitionFade) {
        auto* cover = new Fill(transitionColour, screenMetrics.screenWidth, screenMetrics.screenHeight, 0.0f);
        cover->setPosition(0.0f, 0.0f, 0.0f);
        transitionLayer->addChild(cover);
        tweenAlpha(cover, 0, &cover->alpha, true, 0.4f, 1.0f, 0.0f);
        // Holds the full cover for two frames after the fade, without replacing it, and then
        // releases it. The finished event is due after one of them, so the screen is still covered
        // at that moment.
        if (Animation* hold = tweenAlpha(cover, 0, &cover->alpha, false, 2.0f * frameSeconds, 1.0f, 0.4f))
            hold->releaseTargetOnFinish = true;
        t = 0.4f;
    } else if (transitionStyle == kTransitionBars) {
        const float screenW = screenMetrics.screenWidth;
        const float screenH = screenMetrics.screenHeight;
        int32_t bars = 0;
        float delay = 0.0f;
        // Bars 100 wide are set 60 apart, so neighbours overlap by 40 and leave room for the
        // random tilt. A screen width of 320 gives seven, from -50 to 310.
        for (float x = -50.0f; x < screenW + 50.0f; x += 60.0f) {
            auto* bar = new Fill(transitionColour, 100.0f, 1.25f * screenH, 1.0f);
            bar->name = kBarName;
            bar->setRotationZ(randomFloat(-3.0f, 3.0f));
            bar->setRegistrationAlignment(6, 6, -1);
            bar->setPosition(x, screenH * 0.5f, 0.0f);
            bar->setScale(0.0f, bar->scaleY, bar->scaleZ);
            transitionLayer->addChild(bar);
            // Each bar starts one step after the one before it and is not released at the end,
            // since transitionIn still needs it.
            tweenScaleX(bar, 0, &bar->scaleX, true, 0.16f, 1.0f, delay);
            delay += step;
            ++bars;
        }
        t = static_cast<float>(bars) * step + 0.1f;
    }
    dispatchTransitionFinishedAfter(t + frameSeconds);
    FocusManager::hideFocusCursorFor(t + frameSeconds);
    return 1;
}
