#pragma once

#include <cstdint>

#include "game/windows/BlockReferenceWindow.h"

class Button;
class CVGameAction;
class LabelButton;
class TextField;

// Waits for a tap on a block face or a character in the world and makes it
// the target of the pending action, which is queued as a game action. The
// window covers the screen with an invisible layer and a prompt; CANCEL (or
// ESC) ends it without an action.
class TargetingWindow : public BlockReferenceWindow {
public:
    static constexpr int32_t kTargetCharacter = 10;
    static constexpr int32_t kTargetFace = 12;
    static constexpr float kPickDistance = 100000.0f;

    TargetingWindow();
    ~TargetingWindow() override;

    // ---- virtual operations, in slot order ----
    // A player action with the window's own action object as the pending action.
    virtual void setPlayerAction(int32_t actionType, int32_t targetMode, int32_t team);
    virtual void setObjectForAction(TerrainCharacter* object, GameAction* action);
    virtual void onTap(Event* event = nullptr);
    virtual void runPendingAction();
    void onScreenResize(Event* event) override;

    void setBlockForAction(Block* block, GameAction* action) override;
    void opened() override;
    void closed() override;
    void playOpenAnimation() override;
    void playCloseAnimation() override;

    // The prompt of a target mode; empty for a mode without one.
    static const char* promptFor(int32_t targetMode);

    CVGameAction* getOwnAction() const { return ownAction; }
    TextField* getPrompt() const { return prompt; }
    Button* getTapCatcher() const { return tapCatcher; }
    LabelButton* getCancelButton() const { return cancelButton; }

private:
    // Queues the pending action on the tapped point; false when the tap
    // stays without effect and shows no dot.
    bool targetAt(float screenX, float screenY);
    // Follows the block or the object for an action that needs a target.
    void followForAction(Block* block, TerrainCharacter* object, GameAction* action);
    void flashDot(float screenX, float screenY);
    // False when no tween was made and the alpha was set at once.
    bool jumpAlpha(float to, void (Window::*done)(Event*));
    void placeParts(float promptX, float promptY, float cancelRight, float cancelTop);

    CVGameAction* ownAction = nullptr; // owned
    TextField* prompt = nullptr;
    Button* tapCatcher = nullptr;
    LabelButton* cancelButton = nullptr;
};
