#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/scene/Layer2D.h"

class AlertWindow;
class ConfirmWindow;
class InputTextFieldWindow;
class LabelBox;
class Layout;
class Sprite;
class TextField;
class Window;

// The root layer the application keeps above its 2D and 3D layers for the
// whole life of a screen: a column of short messages, the ping read-out of
// an online match, a pool of alert and confirm windows shown by text or by
// a key of its alert-text table, one pinned window, the text-input window,
// the screen-transition overlay, the software mouse cursor and the shared
// focus cursor. Update thread only.
class TopLayer : public Layer2D {
public:
    static constexpr int32_t kAlertShownEvent = 9000;
    static constexpr int32_t kAlertClosedEvent = 9001;
    // Message modes: re-time the newest message when it shows the same text,
    // or any shown message with the same text; other values always add one.
    static constexpr int32_t kRetimeNewest = 110000;
    static constexpr int32_t kRetimeAny = 110001;
    // Transition styles.
    static constexpr int32_t kTransitionFade = 10000;
    static constexpr int32_t kTransitionBars = 10001;
    static constexpr int32_t kTransitionNone = 10002;

    TopLayer();
    ~TopLayer() override;

    // Null for an empty text. A negative type takes alertModalType.
    virtual AlertWindow* showAlert(const std::string& text, bool confirm, int32_t type);
    // Null for a key not in the alert-text table; the window named by the key is reused whatever its kind.
    virtual AlertWindow* showKeyedAlert(const std::string& key, bool confirm, int32_t type);
    virtual AlertWindow* findIdleAlert(bool confirm);
    virtual void updateCursorSize(Event* event);
    // The old pinned window is taken off the layer and released.
    virtual void setPinnedWindow(Window* window);
    virtual void setCursorSize(float size, float maxSize);
    virtual void setAlertText(const std::string& key, const std::string& text);
    // A new text-input window that goes once closed; a maximum below 1 is 256.
    virtual InputTextFieldWindow* showTextInput(const std::string& title, const FunctorWrapper& callback,
                                                const std::string& style, int32_t maxLength);
    virtual void onTextInputClosed(Event* event);
    virtual AlertWindow* showAlertMessage(const std::string& text, int32_t type);
    virtual ConfirmWindow* showConfirm(const std::string& text, const FunctorWrapper& callback, int32_t type);
    // Called before every alert is opened.
    virtual void alertsChanged(AlertWindow* window, bool confirm);
    virtual AlertWindow* showKeyedAlertMessage(const std::string& key, int32_t type);
    virtual ConfirmWindow* showKeyedConfirm(const std::string& key, const FunctorWrapper& callback, int32_t type);
    // Takes the named window off the layer and out of the pool.
    virtual void closeAlertNamed(const std::string& name);
    virtual void closeAlertLike(EventDispatcher* other);
    virtual AlertWindow* findAlertNamed(const std::string& name);
    // Closes the named window (nothing for an unknown name) and dispatches 9001.
    virtual void closeAlert(const std::string& name);
    virtual void closeAllAlerts();
    virtual bool removeMessage(const std::string& text);
    // Fades out every message; -1 when a screen change starts.
    virtual void clearMessages(float duration);
    // Null when the name is not empty and a pooled window has it.
    virtual AlertWindow* createAlert(const std::string& name, const std::string& text, bool confirm);
    // The game's top layer makes its own; `arg` is for it.
    virtual LabelBox* createMessageLabel(const std::string& text, int32_t arg);
    virtual LabelBox* showMessageDefault(const std::string& text, int32_t arg, float duration);
    // The new label, or null when a shown one was re-timed. A negative
    // duration keeps it until it is removed or cleared.
    virtual LabelBox* showMessage(const std::string& text, int32_t arg, float duration, int32_t mode);
    virtual void fadeInSprite(Sprite* sprite, float duration, float delay);
    virtual void fadeOutSprite(Sprite* sprite, bool overwrite, float duration, float delay);

    // The pinned window, ping, messages and transition overlay stay on top.
    DisplayObject* addChild(DisplayObject* child) override;
    void buildContent() override;
    int32_t transitionIn() override;
    int32_t transitionOut() override;
    void update() override;
    void removeAllWindows() override;
    void releaseAllWindows() override;
    void openWindow(Window* window, int32_t modalType, bool animate) override;

    Window* getPinnedWindow() const { return pinnedWindow; }
    Sprite* getCursorSprite() const { return cursorSprite; }
    Layout* getMessageColumn() const { return messageColumn; }
    TextField* getPingText() const { return pingText; }
    DisplayObject* getTransitionLayer() const { return transitionLayer; }
    const std::map<std::string, std::string>& getAlertTexts() const { return alertTexts; }
    std::vector<AlertWindow*> getAlerts() const;

    bool showPing = true;
    float cursorSize = 0.0f;
    float cursorMaxSize = 9999.0f;
    int32_t alertModalType = 5504;
    int32_t defaultMessageMode = kRetimeNewest;
    int32_t transitionStyle = kTransitionFade;
    int32_t transitionColour = 0x000000;

protected:
    // Appends a window to the alert list (a game top layer making its own alerts).
    void pool(AlertWindow* window);

private:
    struct PooledAlert {
        AlertWindow* window = nullptr;
        int32_t id = 0;
    };

    void keepOnTop();
    void retimeMessage(LabelBox* label, float duration);
    void onAlertDeleted(int32_t objectId);
    // Opens an alert that is ready to show, modal as asked (or by default); none stays none.
    AlertWindow* presentAlert(AlertWindow* window, bool confirm, int32_t type);

    std::vector<PooledAlert> alerts;
    std::map<std::string, std::string> alertTexts;
    Sprite* cursorSprite = nullptr;
    Layout* messageColumn = nullptr;
    TextField* pingText = nullptr;
    Window* pinnedWindow = nullptr;  // cleared when the window dies
    DisplayObject* transitionLayer = nullptr;
    bool refreshesFocusCursor = false;
};

// A transient message on the application's current top layer (none without one).
void showMessage(const std::string& text, int32_t option, float seconds);
