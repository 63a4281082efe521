/*
 * Asks the user for a line of text by letting an off-screen native field take the keys while a
 * text part and a caret mirror it each frame. openFinished enables the field and starts the frame
 * listener, and closed undoes both. The end of editing reaches handleEvent through
 * textInputDispatcher, and checkEnteredText then refuses the text or stores it, sends
 * kTextEnteredEvent and hides the window. The listeners stay registered for the window's whole
 * life, so the handlers test isOpen first.
 */
#include "velmar/engine/ui/InputTextFieldWindow.h"

#include <algorithm>
#include <cmath>

#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/input/InputTextField.h"
#include "velmar/engine/input/TextInput.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/text/TextFilter.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/TextFormatting.h"

namespace {

constexpr int32_t kFrameTick = 14;

// Empty text is not blank, as allowEmpty decides about it separately. Only the space character
// counts; a tab makes the text pass.
bool onlySpaces(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c != ' ')
            return false;
    return true;
}

}  // namespace

InputTextFieldWindow::InputTextFieldWindow()
{
    className = "InputTextFieldWindow";
    modalType = kAlertType;
    capturesKeys = true;
    createInputField();
}

InputTextFieldWindow::~InputTextFieldWindow()
{
    // These dispatchers exist apart from the window, so each listener has to be taken off here or
    // a later event would reach a destroyed object.
    if (frameListening)
        removeGlobalEventListener(kFrameTick, FunctorWrapper(this, &InputTextFieldWindow::onFrame));
    textInputDispatcher.removeListenersOfObject(this);
    Window::classDispatcher.removeEventListener(kClosedEvent, FunctorWrapper(this, &InputTextFieldWindow::handleEvent));
    delete inputField;
    inputField = nullptr;
    if (alertSource != nullptr)
        alertSource->removeEventListener(TopLayer::kAlertShownEvent,
                                         FunctorWrapper(this, &InputTextFieldWindow::handleEvent));
    setObjectReference(&alertSource, static_cast<TopLayer*>(nullptr));
}

void InputTextFieldWindow::createInputField()
{
    inputField = new InputTextField(1, "", width * 0.5f, height * 0.5f, 0.6f * width, 80.0f);
    inputField->setMaxLength(maxLength);
    // The native field takes the keys but is never seen.
    inputField->setPosition(-1000.0f, -1000.0f);
    // Stays off until openFinished, so a window that is not open takes no typing.
    inputField->disableInput();

    title->setFont(defaultFont, 6, 8, 9);
    title->hAlignCode = TextField::kAlignCentre;
    title->setColor(0xCCCCCC);

    textDisplay = new TextField(secondaryFont, 8);
    textDisplay->hAlignCode = TextField::kAlignCentre;
    textDisplay->vAlignCode = TextField::kAlignTop;
    textDisplay->setColor(0xFFFFFF);
    textDisplay->wordWrap = true;
    addPart(kPartTextDisplay, textDisplay);

    caret = new Fill(0xFFFFFF, 2.0f, 10.0f, 0.0f);
    addPart(kPartCaret, caret);

    setPartColorAlpha(kPartBackground, 0x000000, 0.8f, screenMetrics.screenWidth, screenMetrics.screenHeight);

    const FunctorWrapper listener(this, &InputTextFieldWindow::handleEvent);
    textInputDispatcher.addAnyEventListener(listener);
    if (topLayer != nullptr) {
        // Remembers the layer that got the listener, because the destructor must remove it from
        // that one whatever topLayer is by then. Without a layer, alerts are not followed.
        setObjectReference(&alertSource, topLayer);
        topLayer->addEventListener(TopLayer::kAlertShownEvent, listener);
    }
    // An alert that took the keyboard gives it back when it closes.
    Window::classDispatcher.addEventListener(kClosedEvent, listener);
}

void InputTextFieldWindow::setTitle(const std::string& titleText, const std::string& style)
{
    title->setText(titleText);
    if (!style.empty())
        title->applyStyle(style);
    updateLayout();
}

// Changes what is being typed, not the answer: getText returns the separate text member, which is
// set when an entry is accepted.
void InputTextFieldWindow::setText(const std::string& newText)
{
    inputField->setText(newText);
    textDisplay->setText(newText);
}

std::string InputTextFieldWindow::getText() const
{
    return text;
}

void InputTextFieldWindow::layoutFields()
{
    // With a height of 600 and a display 40 high, the text sits at 450 - 20 - 5 = 425 and the
    // title at 467. refreshText repeats this each frame, since the display can grow as lines wrap.
    textDisplay->setPosition((width - textDisplay->width) * 0.5f,
                             0.75f * height - textDisplay->height * 0.5f - 5.0f, textDisplay->z);
    title->setPosition(textDisplay->x, textDisplay->y + textDisplay->height + 2.0f, title->z);
}

void InputTextFieldWindow::updateLayout()
{
    if (background != nullptr) {
        background->width = screenMetrics.screenWidth;
        background->height = screenMetrics.screenHeight;
        appendDimensionsInvalidated(background);
    }
    Window::updateLayout();
    // A layout may come during construction, before the text display exists.
    if (textDisplay == nullptr)
        return;
    // A window of 800 by 600 gives a field of 400, and one of 600 by 800 gives 480. A square one
    // counts as upright.
    const float fieldWidth = width * (width > height ? 0.5f : 0.8f);
    textDisplay->width = fieldWidth;
    appendDimensionsInvalidated(textDisplay);
    title->width = fieldWidth;
    appendDimensionsInvalidated(title);
    layoutFields();
}

void InputTextFieldWindow::onScreenResize(Event*)
{
    updateLayout();
}

void InputTextFieldWindow::opened()
{
    // Clears the previous answer too, so closing without an entry leaves getText empty.
    text.clear();
    setText(std::string());
}

void InputTextFieldWindow::openFinished()
{
    // Applied again to pick up a maxLength set since construction. The field is enabled before it
    // asks for focus, and both wait until the opening animation is over.
    inputField->setMaxLength(maxLength);
    inputField->setText(std::string());
    inputField->enableInput();
    inputField->requestFocus();
    // The flag keeps the frame listener from being added twice and tells closed and the destructor
    // whether there is one to remove.
    if (!frameListening) {
        frameListening = true;
        addGlobalEventListener(kFrameTick, FunctorWrapper(this, &InputTextFieldWindow::onFrame));
    }
    Window::openFinished();
}

void InputTextFieldWindow::closed()
{
    caret->alpha = 0.0f;
    appendCumulativeInvalidated(caret);
    inputField->disableInput();
    if (frameListening) {
        frameListening = false;
        removeGlobalEventListener(kFrameTick, FunctorWrapper(this, &InputTextFieldWindow::onFrame));
    }
}

void InputTextFieldWindow::onFrame(Event*)
{
    refreshText();
}

void InputTextFieldWindow::refreshText()
{
    if (!isOpen())
        return;
    textDisplay->setText(inputField->getText());
    // Placed before the caret, whose position adds the display's x and y to the end of the text.
    layoutFields();
    caret->height = std::max(0.0f, textDisplay->getCellHeight());
    appendDimensionsInvalidated(caret);
    const Vec2 end = textDisplay->getTextEndPosition();
    caret->setPosition(end.x + textDisplay->x, end.y + textDisplay->y - 2.0f, caret->z);
    // On the engine clock: one toggle per period boundary at any frame rate.
    if (caretBlinkPeriod > 0.0f &&
        std::floor((gameTime - frameSeconds) / caretBlinkPeriod) != std::floor(gameTime / caretBlinkPeriod)) {
        // With a period of 0.5, a frame from 0.97 to 1.02 passes from period 1 into 2 and toggles;
        // the next one, to 1.07, stays in 2 and does not. A period of 0 or less stops the
        // blinking.
        caret->alpha = caret->alpha <= 0.0f ? 1.0f : 0.0f;
        appendCumulativeInvalidated(caret);
    }
}

void InputTextFieldWindow::playOpenAnimation()
{
    alpha = 0.0f;
    appendCumulativeInvalidated(this);
    Animation* fadeIn = tweenAlpha(this, 2, &alpha, true, 0.15f, 1.0f, 0.0f);
    // Without an animation openFinished has to be called directly, or the input field would never
    // be enabled.
    if (fadeIn != nullptr)
        fadeIn->addEventListener(Animation::kFinished, FunctorWrapper(this, &Window::onOpenTransitionDone));
    else
        openFinished();
}

void InputTextFieldWindow::playCloseAnimation()
{
    Animation* fadeOut = tweenAlpha(this, 2, &alpha, true, 0.2f, 0.0f, 0.0f);
    if (fadeOut != nullptr) {
        fadeOut->addEventListener(Animation::kFinished, FunctorWrapper(this, &Window::onCloseTransitionDone));
    } else {
        // No animation will bring alpha down, so it is set here before the close is completed.
        alpha = 0.0f;
        appendCumulativeInvalidated(this);
        closeFinished();
    }
}

// Checks run in a fixed order: empty, length, blank or banned, masking. Only text that passes them
// all is stored and reported; a refused one sends no kTextEnteredEvent.
void InputTextFieldWindow::checkEnteredText(const std::string& entered)
{
    std::string t = entered;
    if (t.empty() && !allowEmpty) {
        text.clear();
        // Either closes without an entry or takes the focus back so that typing can go on.
        if (closeOnEmpty)
            hide(true);
        else
            inputField->requestFocus();
        return;
    }
    // The limit is compared with a size in bytes, and utf8CutLength finds a cut that does not
    // split a multi-byte character. The later checks see the shortened text, which is what would
    // be stored.
    const size_t limit = inputField->maxLength > 0 ? static_cast<size_t>(inputField->maxLength) : 0;
    if (t.size() > limit)
        t.resize(utf8CutLength(t.data(), t.size(), limit));
    const bool invalid = (!allowBlank && onlySpaces(t)) || (rejectBannedWords && containsBannedWord(t));
    if (invalid) {
        // The alert way empties the fields and closes the window. The other shows a passing
        // message and keeps both window and typed text, so the user can correct it.
        if (alertOnInvalid) {
            if (topLayer != nullptr)
                topLayer->showAlertMessage(kInvalidTextMessage, -1);
            setText(std::string());
            hide(true);
        } else {
            if (topLayer != nullptr)
                topLayer->showMessageDefault(kInvalidTextMessage, -1, 2.0f);
            inputField->requestFocus();
        }
        return;
    }
    // Has an effect only when rejectBannedWords is off, since banned words have otherwise been
    // refused above.
    if (censorBannedWords)
        t = maskBannedWords(t);
    // Stored before the event, so a listener that calls getText sees the same string. The event
    // lives on the stack, so listeners must copy what they want to keep. The final setText empties
    // the fields but leaves this answer readable after closing.
    text = t;
    DataEvent entry(kTextEnteredEvent);
    entry.stringValues["text"] = t;
    dispatchEventObject(&entry);
    hide(true);
    setText(std::string());
}

void InputTextFieldWindow::handleEvent(Event* event)
{
    if (event == nullptr)
        return;
    // Separates typing events from those of windows and the top layer, which share this handler.
    const bool fromTextInput = event->target == static_cast<void*>(&textInputDispatcher);
    if (!fromTextInput && isOpen()) {
        if (event->type == kClosedEvent) {
            inputField->enableInput();
            inputField->requestFocus();
        } else if (event->type == TopLayer::kAlertShownEvent) {
            // The alert takes the keyboard.
            inputField->disableInput();
        }
    }
    if (fromTextInput && isOpen()) {
        if (event->type == kTextEditingBeganEvent) {
            setTouchEnabled(false);
        } else if (event->type == kTextEditingEndedEvent && event->isDataEvent()) {
            // Touch comes back before the check, so it is on again whether the text is accepted,
            // refused or closes the window.
            setTouchEnabled(true);
            checkEnteredText(static_cast<DataEvent*>(event)->stringValues["text"]);
        }
    }
    Window::handleEvent(event);
}
