#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "velmar/engine/ui/UIComponent.h"

class Event;
class InputEvent;
class LabelBox;

// Events a button dispatches on itself.
using ButtonEventCode = int32_t;
constexpr ButtonEventCode kButtonPress = 1937;
constexpr ButtonEventCode kButtonRelease = 1938;  // the press ended, with or without a click
constexpr ButtonEventCode kButtonClick = 1939;
constexpr ButtonEventCode kButtonMove = 1940;  // moved while held, with auto-repeat only
constexpr ButtonEventCode kButtonRepeat = 1941;
constexpr ButtonEventCode kButtonRollOut = 1942;
constexpr ButtonEventCode kButtonRollOver = 1943;
constexpr ButtonEventCode kButtonDoubleClick = 1944;
constexpr ButtonEventCode kButtonLongPress = 1945;

// The pressable widget and the base of every clickable control. It turns
// touch, mouse, key, gamepad and focus input into press, release and click
// events with visual and sound feedback, can repeat while held, and carries
// decorations (icon, corner badge, tooltip, overlay, key badge) and
// bindings to keys and gamepad buttons.
class Button : public UIComponent {
public:
    // The focus press owns the press under this code.
    static constexpr int32_t kFocusTouchId = 10;

    Button();
    ~Button() override;

    // ---- press state and feedback ----
    virtual void resetPress();
    virtual void dispatchButtonEvent(int32_t type, InputEvent* input);
    virtual void showPressed(InputEvent* input, bool fromRest);
    virtual void showReleased(InputEvent* input, bool fromRest);
    virtual void showClicked(InputEvent* input);
    // A negative released value takes the button's current one.
    virtual void setPressScale(float pressed, float released);
    virtual void setPressRotation(float pressed, float released);
    virtual void setPressAlpha(float pressed, float released);

    // ---- decorations ----
    virtual void centerIcon();
    virtual Sprite* setIcon(const std::string& textureName);
    virtual Sprite* setIconScaled(const std::string& textureName, float scale);
    virtual Sprite* setIconOffset(const std::string& textureName, float scale, float offsetX, float offsetY);
    virtual bool hasSecondIcon() const;
    virtual Sprite* setSecondIcon(const std::string& textureName);
    virtual Sprite* setSecondIconScaled(const std::string& textureName, float scale);
    virtual Sprite* setSecondIconOffset(const std::string& textureName, float scale, float offsetX, float offsetY);
    virtual Sprite* setSecondIconAlign(const std::string& textureName, int32_t alignX, int32_t alignY, float scale,
                                       float offsetX, float offsetY);
    virtual void removeSecondIcon();
    // An empty text releases the tooltip.
    virtual void setTooltip(const std::string& text, const std::string& style);
    virtual void showTooltip(float duration, float delay);
    virtual void hideTooltip(float duration, float delay);
    virtual bool isTooltipVisible() const;
    virtual void setOverlay(Sprite* sprite, int32_t alignX, int32_t alignY, bool show, float offsetX, float offsetY,
                            float hideAfter);
    virtual void showOverlay(float duration, float hideAfter);
    virtual void hideOverlay(float duration);
    virtual bool isOverlayVisible() const;

    // ---- listeners and reads ----
    virtual void onWindowOpened(Event* event);
    virtual float getTouchX() const;
    virtual float getTouchY() const;
    virtual float getHeldTime() const;
    virtual float getPressX() const;
    virtual float getPressY() const;
    virtual bool isPressed() const;
    // Ends a press without an event.
    virtual void cancelPress();
    virtual void repeatPress();
    virtual void setAutoRepeat(float interval, bool constantRate);

    // ---- bindings ----
    virtual int32_t getKey() const;
    virtual void setKey(int32_t code, bool showIcon, bool hideWhenBound, bool bindingOnlyFlag);
    virtual void addKey(int32_t code);
    virtual int32_t getGamepadButton() const;
    virtual void setGamepadButton(int32_t code, bool showIcon, bool hideWhenConnected, bool bindingOnlyFlag);
    virtual void addGamepadButton(int32_t code);
    virtual bool removeGamepadButton(int32_t code);
    virtual void updateKeyIcon(bool dark);
    virtual void onInputDeviceChanged(Event* event);
    // Binds the keys and gamepad buttons of a named input action, following
    // its changes; an empty name unbinds, an unknown one changes nothing.
    virtual void setInputAction(const std::string& name);
    virtual void applyInputAction();
    const std::string& getInputActionName() const { return inputActionName; }
    virtual void tick(Event* event);

    // The key badge's look for a binding: the atlas frames of its cap and
    // icon, its label and the icon's turn; not shown when neither the
    // gamepad button (with a controller) nor the key (with a keyboard) applies.
    struct BadgeLook {
        bool shown = false;
        std::string cap;
        std::string label;
        std::string icon;
        float angle = 0.0f;
    };
    static BadgeLook badgeLookFor(int32_t keyCode, bool keyboard, int32_t padButton, bool padConnected, bool dark);

    int32_t handleTouch(InputEvent* input) override;
    void setFocused(bool on) override;
    int32_t activateFocused() override;
    DisplayObject* addChild(DisplayObject* child) override;
    void updateLayout() override;

    Sprite* getBackground() const { return background; }
    Sprite* getIcon() const { return icon; }
    Sprite* getSecondIcon() const { return secondIcon; }
    LabelBox* getTooltip() const { return tooltip; }
    Sprite* getOverlay() const { return overlay; }
    LabelBox* getKeyBadge() const { return keyBadge; }
    bool isPressedIndirectly() const { return pressedIndirectly; }
    int32_t getTouchId() const { return touchId; }
    int32_t getRepeatCount() const { return repeatCount; }
    const std::set<int32_t>& getExtraKeys() const { return extraKeys; }
    const std::set<int32_t>& getExtraGamepadButtons() const { return extraGamepadButtons; }
    bool isBindingOnly() const { return bindingOnly; }
    uint16_t getTargetFrame() const { return targetFrame; }

    // Gates every press, release and click sound of every button.
    static bool soundsEnabled;
    // The look that every key badge copies; none means no badges.
    static LabelBox* keyIconTemplate;

    // Owner settings.
    int32_t value = -1;
    bool autoSizeToBackground = true;
    bool frameFeedback = true;
    float pressDuration = 0.0f;
    float releaseDuration = 0.2f;
    int32_t pressEasing = 2;
    int32_t releaseEasing = -1;
    std::string pressSound;
    std::string releaseSound;
    std::string clickSound;
    bool keepPressedOutside = false;
    bool childrenFirst = false;
    bool hitTestChildren = false;
    bool dragWhenDisabled = false;
    bool wheelUpClicks = false;
    bool wheelDownClicks = false;
    bool leftClickAnywhere = false;
    bool rightClickAnywhere = false;
    bool repeatSuppressesClick = true;
    bool tooltipSuppressesClick = true;

    int32_t iconAlignX = 6;
    int32_t iconAlignY = 6;
    float iconOffsetX = 0.0f;
    float iconOffsetY = 0.0f;
    int32_t secondIconAlignX = 3;
    int32_t secondIconAlignY = 1;
    float secondIconOffsetX = 0.0f;
    float secondIconOffsetY = 0.0f;
    float tooltipAlpha = 0.4f;
    float tooltipShowDelay = 0.4f;
    float tooltipHideDelay = 0.0f;
    float tooltipOffsetX = 0.0f;
    float tooltipOffsetY = 5.0f;
    float tooltipWidth = 80.0f;
    float tooltipHeight = 40.0f;
    int32_t tooltipAlignX = 6;
    int32_t tooltipAlignY = 0;
    int32_t overlayAlignX = 6;
    int32_t overlayAlignY = 0;
    float overlayOffsetX = 0.0f;
    float overlayOffsetY = 5.0f;
    int32_t keyBadgeAlignX = 3;
    int32_t keyBadgeAlignY = 1;
    float keyBadgeOffsetX = 0.0f;
    float keyBadgeOffsetY = 0.0f;
    bool hideWhenPadConnected = false;

protected:
    // The inside test of pointer records.
    bool isInside(const InputEvent* input);
    bool decidesClick(const InputEvent* input, bool distanceRule) const;
    void finishPress(InputEvent* input, bool distanceRule, bool feedbackWithInput);
    void keyPress(InputEvent* input);
    bool matchesKey(int32_t code) const;
    bool matchesGamepadButton(int32_t code) const;
    void tweenLook(float toScale, float toRotation, float toAlpha, float duration, int32_t easing);
    void snapLook(float toScale, float toRotation, float toAlpha, bool lastFrame);

    bool pressed = false;
    bool pressedIndirectly = false;
    int32_t touchId = -1;
    float pressX = 0.0f;
    float pressY = 0.0f;
    float touchX = 0.0f;
    float touchY = 0.0f;
    float heldTime = 0.0f;

    bool autoRepeat = false;
    float repeatInterval = 0.0f;
    bool constantRepeatRate = false;
    float repeatCountdown = 0.0f;
    int32_t repeatCount = 0;

    Sprite* background = nullptr;
    uint16_t targetFrame = 0;
    bool scaleFeedback = false;
    bool rotationFeedback = false;
    bool alphaFeedback = false;
    float releasedScale = 1.0f;
    float releasedRotation = 0.0f;
    float releasedAlpha = 1.0f;
    float pressedScale = 1.0f;
    float pressedRotation = 0.0f;
    float pressedAlpha = 1.0f;

    int32_t key = -1;
    std::set<int32_t> extraKeys;
    int32_t gamepadButton = -1;
    std::set<int32_t> extraGamepadButtons;
    bool bindingOnly = false;

    Sprite* icon = nullptr;
    Sprite* secondIcon = nullptr;
    LabelBox* tooltip = nullptr;  // lives in the top layer; cleared when it dies
    bool tooltipShown = false;
    Sprite* overlay = nullptr;
    bool overlayShown = false;
    LabelBox* keyBadge = nullptr;
    bool padIconShown = false;
    bool listensToPadEvents = false;
    // The controller events it hears; cleared if that back end goes first.
    EventDispatcher* padEvents = nullptr;
    std::string inputActionName;

    void onInputMappingChanged(Event* event);
};
