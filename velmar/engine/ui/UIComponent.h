#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "velmar/engine/scene/Sprite.h"

// Keys of the part table shared by the widgets.
using UIComponentPartKey = int32_t;
constexpr UIComponentPartKey kPartBackground = 1000;
constexpr UIComponentPartKey kPartLabel = 1001;
constexpr UIComponentPartKey kPartClose = 1002;  // or a second plain sprite
constexpr UIComponentPartKey kPartContent = 1003;
constexpr UIComponentPartKey kPartConfirm = 1004;
constexpr UIComponentPartKey kPartCancel = 1005;
constexpr UIComponentPartKey kPartIcon = 1010;
constexpr UIComponentPartKey kPartSecondIcon = 20;

// The select action dispatched on a component.
constexpr int32_t FocusEventCode = 3019;

// The base of every widget: a sprite with an enabled flag, a table of named
// parts (children addressed by key, so a caller can restyle the background
// or label of any widget without knowing its class), pass-through flags that
// let a handled input record travel on, and a pulsing highlight.
class UIComponent : public Sprite {
public:
    UIComponent();
    ~UIComponent() override;

    virtual void setPassThrough(bool on);
    // Re-places the parts after a change of size, texture or text.
    virtual void updateLayout();
    virtual bool isEnabled() const;
    virtual void enable();
    virtual void disable();
    virtual void setEnabled(bool on);
    virtual void setSize(float newWidth, float newHeight);
    virtual void setPartSize(UIComponentPartKey key, float partWidth, float partHeight);
    virtual void setPartTexture(UIComponentPartKey key, const std::string& textureName, float partWidth = 0.0f,
                                float partHeight = 0.0f, int32_t regionX = 0, int32_t regionY = 0);
    virtual void setPartColor(UIComponentPartKey key, int32_t colour, float partWidth, float partHeight);
    virtual void setPartColorAlpha(UIComponentPartKey key, int32_t colour, float partAlpha, float partWidth,
                                   float partHeight);
    virtual void setPartTextureFrames(UIComponentPartKey key, const std::string& textureName, int32_t frameCount,
                                      int32_t frameValue2, int32_t framesPerRow, float partWidth, float partHeight);
    // A size of 1 or more with a name sets that font; a name alone applies
    // that style; a colour of 0 or more colours the text.
    virtual void setPartText(UIComponentPartKey key, const std::string& text, const std::string& fontOrStyle = "",
                             int32_t size = 0, int32_t colour = -1);
    virtual void setPartTextFormat(UIComponentPartKey key, const char* format, const std::string& fontOrStyle,
                                   int32_t size, int32_t colour, ...) __attribute__((format(printf, 3, 7)));
    // Records what addChild returns; a key used before leaves the table (the
    // earlier part stays a child).
    virtual DisplayObject* addPart(UIComponentPartKey key, DisplayObject* child);
    virtual DisplayObject* getPart(UIComponentPartKey key) const;
    virtual bool isHighlighted() const;
    // Pulses from the normal scale to factor times it, restarting every duration.
    virtual void highlight(int32_t easing, float factor, float duration, float delay);
    virtual void unhighlight();

    int32_t handleTouch(InputEvent* input) override;
    // 1 when invisible, disabled or transparent; else event 3019 and passThroughSelect.
    int32_t activateFocused() override;

    void init();

    bool enabled = true;
    bool highlighted = false;
    bool capturesKeys = false;
    bool passThroughSelect = true;
    bool passThroughMove = false;
    bool passThroughPress = false;
    bool passThroughRelease = false;
    bool passThroughTap = false;
    float normalScaleX = 1.0f;
    float normalScaleY = 1.0f;

protected:
    // The exact class-name test of the part setters.
    static bool hasClass(const DisplayObject* part, const char* name);
    // Parts that pass colours and textures on to their own background part.
    static bool hasBackgroundPart(const DisplayObject* part);

    std::map<UIComponentPartKey, DisplayObject*> parts;
};
