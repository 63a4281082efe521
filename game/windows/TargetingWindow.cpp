/*
 * Turns a tap on the screen into the target of a pending game action. A setter first drops the
 * block or character followed before, then stores the new action; opening shows the prompt for its
 * target mode. A tap is picked against the terrain, and a fitting hit queues the action and hides
 * the window. Closing forgets the action and its three parameters, so a setter has to run again
 * before the next use.
 */
#include "game/windows/TargetingWindow.h"

#include "game/app/Controls.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/characters/TerrainCharacter.h"
#include "game/multiplayer/LocalPlayer.h"
#include "game/world/CVGameAction.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/ButtonEvent.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/TextField.h"

namespace {

constexpr const char* kButtonFont = "CharriotDeluxe.ttf";
constexpr float kDotSize = 5.0f;
constexpr float kDotFadeSeconds = 0.6f;

float screenW()
{
    return screenMetrics.screenWidth;
}

float screenH()
{
    return screenMetrics.screenHeight;
}

// The fade's end releases the dot it faded.
void releaseFadedDot(Event* event)
{
    // The event's target is the fade, and the fade's target is the dot. If either is missing there
    // is nothing to release.
    auto* fade = event ? static_cast<Animation*>(event->target) : nullptr;
    if (auto* dot = fade ? dynamic_cast<DisplayObject*>(fade->target) : nullptr) {
        dot->removeFromParent();
        dot->release(1);
    }
}

// 0 a player's, 1 a character's, 2 a block's or a face's action.
int32_t ownerCodeOf(const GameAction& action)
{
    if (action.ownerKind == ActionObjectCharacter)
        return 1;
    // The range test needs the block and face kinds to be numbered without a gap for other kinds
    // between ActionObjectBlock and ActionObjectFaceLast.
    if (action.ownerKind >= ActionObjectBlock && action.ownerKind <= ActionObjectFaceLast)
        return 2;
    return 0;
}

} // namespace

TargetingWindow::TargetingWindow()
{
    className = "TargetingWindow";
    // Opening must not cancel the presses of the widgets below.
    notifyClassDispatcher = false;
    sizeFromBackground = false;
    placeCloseButton = false;
    showsMouseCursor = true;
    setSize(screenW(), screenH());
    // Alpha 0 keeps the layer invisible while it still spans the whole screen.
    setPartColorAlpha(kPartBackground, 0x000000, 0.0f, width, height);

    tapCatcher = new Button();
    tapCatcher->setPartColorAlpha(kPartBackground, 0x000000, 0.0f, width, height);
    // The catcher covers everything, so it hands press, move and release on to what lies below and
    // acts only on the finished click.
    tapCatcher->passThroughPress = true;
    tapCatcher->passThroughMove = true;
    tapCatcher->passThroughRelease = true;
    tapCatcher->addEventListener(kButtonClick, FunctorWrapper(this, &TargetingWindow::onTap));
    // Index 0 puts the catcher before the prompt and CANCEL in child order, so that it does not
    // cover them.
    addChildAt(tapCatcher, 0);

    prompt = new TextField("smallText");
    prompt->wordWrap = true;
    prompt->width = width - 20.0f;
    addChild(prompt);

    // CANCEL stands in for the close button.
    if (closeButton) {
        // The handler is taken off before the old button is released, and the same handler is put
        // on CANCEL below.
        closeButton->removeEventListener(kButtonClick, FunctorWrapper(this, &Window::onCloseButton));
        removeChildAndRelease(closeButton);
    }
    cancelButton = new LabelButton();
    cancelButton->setPartTexture(kPartBackground, "ui_button_long");
    cancelButton->setPartText(kPartLabel, "CANCEL", kButtonFont, 6);
    if (TextField* label = cancelButton->getLabelField())
        label->setShadow(0x000000, 0.5f, -1.0f, -1.0f);
    cancelButton->labelOffsetX = 2.0f;
    cancelButton->labelOffsetY = 5.0f;
    cancelButton->setKey(kKeyEscape, false, false, false);
    cancelButton->addEventListener(kButtonClick, FunctorWrapper(this, &Window::onCloseButton));
    // Registered as the close part and stored in closeButton, CANCEL is what the base class finds
    // when it uses its close button.
    closeButton = static_cast<Button*>(addPart(kPartClose, cancelButton));
    placeParts(16.0f, 8.0f, 10.0f, 10.0f);
}

TargetingWindow::~TargetingWindow()
{
    // pendingAction may point at the window's own action. It is cleared before the delete so that
    // the base destructor, which runs next, does not see a dangling pointer. An action handed in
    // by a caller is not deleted here.
    if (pendingAction == ownAction)
        pendingAction = nullptr;
    delete ownAction;
}

const char* TargetingWindow::promptFor(int32_t targetMode)
{
    switch (targetMode) {
    case 0:
        return "Tap on a block to target it:";
    case 1:
        return "Tap on a block to target that area:";
    case 2:
        return "Tap on a unit to target it:";
    case 3:
        return "Tap on an enemy to target it:";
    case 4:
        return "Tap on an ally to target it:";
    case 5:
        return "Tap on a block to move to it:";
    default:
        return "";
    }
}

void TargetingWindow::placeParts(float promptX, float promptTop, float cancelRight, float cancelTop)
{
    // Offsets count down from the top edge while y grows upwards: with a height of 600, a text
    // height of 20 and promptTop 8, the prompt lands at y = 572.
    prompt->setPosition(promptX, height - prompt->getTextHeight() - promptTop, prompt->z);
    cancelButton->setPosition(width - cancelButton->width - cancelRight, height - cancelButton->height - cancelTop,
                              cancelButton->z);
}

void TargetingWindow::setPlayerAction(int32_t actionType, int32_t targetMode, int32_t team)
{
    setBlock(nullptr);
    setObject(nullptr);
    pendingAction = nullptr;
    // One action object is made on first use and refilled on later calls, so each field that
    // depends on the call has to be set again below.
    if (!ownAction)
        ownAction = new CVGameAction(actionType);
    ownAction->actionType = actionType;
    ownAction->name = CVGameAction::nameForType(actionType);
    ownAction->owner = nullptr;
    ownAction->ownerId = getLocalPlayerNumber();
    ownAction->ownerKind = ActionObjectPlayer;
    ownAction->targetingKind = targetMode;
    // The team is narrowed to 16 bits here.
    ownAction->target2 = static_cast<int16_t>(team);
    pendingAction = ownAction;
}

void TargetingWindow::setBlockForAction(Block* block, GameAction* action)
{
    followForAction(block, nullptr, action);
}

void TargetingWindow::setObjectForAction(TerrainCharacter* object, GameAction* action)
{
    followForAction(nullptr, object, action);
}

void TargetingWindow::followForAction(Block* block, TerrainCharacter* object, GameAction* action)
{
    setBlock(nullptr);
    setObject(nullptr);
    pendingAction = nullptr;
    // Only an action that needs a target is worth a tap.
    if (!action || action->targetMode() < 0)
        return;
    // A block takes precedence over a character; the two callers each pass only one of them.
    if (block)
        setBlock(block);
    else
        setObject(object);
    // With nothing followed, for example when the caller passed null, no action stays pending and
    // opened() leaves the prompt alone.
    if (followedBlock || followedObject)
        pendingAction = action;
}

void TargetingWindow::opened()
{
    BlockReferenceWindow::opened();
    if (!pendingAction)
        return;
    const int32_t mode = pendingAction->targetMode();
    if (mode < 0 || mode > 5)
        return;
    prompt->setText(promptFor(mode));
    // The prompt's height depends on its text, so its place is worked out again after the text is
    // set.
    prompt->setPosition(16.0f, height - prompt->getTextHeight() - 8.0f, prompt->z);
}

void TargetingWindow::closed()
{
    BlockReferenceWindow::closed();
    actionParams[0] = actionParams[1] = actionParams[2] = 0.0f;
    pendingAction = nullptr;
}

bool TargetingWindow::targetAt(float screenX, float screenY)
{
    // Relies on onTap() having checked that the target is a Terrain and that an action is pending;
    // neither is tested again here. A tap that hits nothing returns true, so its dot still shows
    // and the window stays open for another try. False comes only from a refused move.
    auto* terrain = dynamic_cast<Terrain*>(target);
    const int32_t mode = pendingAction->targetMode();
    const float* p = actionParams;
    if (mode == 0 || mode == 1 || mode == 5) {
        Vec3 hit;
        BlockFace* face =
            terrain->pickBlockAtScreenPoint(hit, false, false, mode == 5, screenX, screenY, kPickDistance);
        if (!face)
            return true;
        // In mode 5 a face with attach level 0 is refused with a message, a blocked one silently.
        // Both leave the window open and the action pending.
        if (mode == 5 && face->attachLevel == 0) {
            if (topLayer)
                topLayer->showAlertMessage("You can't move a unit there.", -1);
            return false;
        }
        if (mode == 5 && face->blocked)
            return false;
        pendingAction->queueForTarget(true, kTargetFace, face, p[0], p[1], p[2], 0.0f, 0.0f);
        hide(true);
        return true;
    }
    // Mode 3 also looks at teams: if the action's targetTeam() is 2, characters of team 0 or 2 are
    // passed over and one of team 1 is queued. A character passed over leaves the window open.
    if (mode >= 2 && mode <= 4) {
        Vec3 position;
        TerrainCharacter* character = terrain->pickCharacterAtScreenPoint(position, -1, screenX, screenY,
                                                                          kPickDistance);
        if (!character)
            return true;
        // An enemy is of a team, and not of the action's own.
        if (mode == 3 && (character->team == 0 || character->team == pendingAction->targetTeam()))
            return true;
        // An action that follows a block gets the character itself; otherwise, player actions
        // included, it gets only the character's objectId.
        if (followedBlock)
            pendingAction->queueForTarget(true, kTargetCharacter, character, p[0], p[1], p[2]);
        else
            pendingAction->queueWithTarget(true, kTargetCharacter, character->objectId, p[0], p[1], p[2]);
        hide(true);
    }
    return true;
}

void TargetingWindow::onTap(Event* event)
{
    auto* tap = static_cast<ButtonEvent*>(event);
    if (!tap)
        return;
    // Without a terrain or a pending action there is nothing to aim at, so the tap just closes the
    // window.
    if (!dynamic_cast<Terrain*>(target) || !pendingAction) {
        hide(true);
        return;
    }
    if (targetAt(tap->x, tap->y))
        flashDot(tap->x, tap->y);
}

void TargetingWindow::flashDot(float screenX, float screenY)
{
    auto* dot = new Sprite();
    dot->setUntextured(true);
    dot->setColor(0xFFFFFF, 1.0f);
    dot->width = kDotSize;
    dot->height = kDotSize;
    // The dot is centred on its position, so its middle lies on the tapped point.
    dot->setRegistrationAlignment(kAlignCentre, kAlignCentre, kAlignNear);
    // Taps arrive in screen coordinates, but a child is placed in the window's own.
    const Vec2 point = globalToLocal2D(true, screenX, screenY);
    dot->setPosition(point.x, point.y, 0.0f);
    addChild(dot);
    // The dot lives as long as its fade, whose end releases it. If no tween is made that event
    // never comes, so the dot is removed at once.
    if (Animation* fade = tweenAlpha(dot, 1, &dot->alpha, true, kDotFadeSeconds, 0.0f, 0.0f))
        fade->addEventListener(Animation::kFinished, FunctorWrapper(&releaseFadedDot));
    else
        removeChildAndRelease(dot);
}

void TargetingWindow::runPendingAction()
{
    if (pendingAction) {
        const int32_t ownerCode = ownerCodeOf(*pendingAction);
        // The owner's kind must match what is followed: code 2 needs a block and code 1 a
        // character. A player's action, code 0, matches neither and only hides the window.
        const bool blockAction = followedBlock && ownerCode == 2;
        const bool objectAction = followedObject && ownerCode == 1;
        if (blockAction || objectAction) {
            GameAction* action = pendingAction;
            // Action and parameters are copied to locals because closed() clears both members; the
            // calls below then do not depend on this window staying open.
            const float p[3] = {actionParams[0], actionParams[1], actionParams[2]};
            // A negative target mode means no target is needed, so the action is queued at once
            // and the window hides.
            if (action->targetMode() < 0) {
                action->queue(true, p[0], p[1], p[2], 0.0f, 0.0f);
            } else if (currentControls) {
                if (blockAction)
                    currentControls->openTargetingForBlock(followedBlock, action, p[0], p[1], p[2]);
                else
                    currentControls->openTargetingForObject(followedObject, action, p[0], p[1], p[2]);
                // Targeting takes over from here, so this path skips the hide below, where all the
                // others end.
                return;
            }
        }
    }
    hide(true);
}

void TargetingWindow::onScreenResize(Event* event)
{
    Window::onScreenResize(event);
    setSize(screenW(), screenH());
    // Both invisible layers were sized to the old screen and must be set again, or taps in newly
    // gained areas would miss the catcher.
    setPartColorAlpha(kPartBackground, 0x000000, 0.0f, width, height);
    tapCatcher->setPartColorAlpha(kPartBackground, 0x000000, 0.0f, width, height);
    prompt->width = width - 20.0f;
    placeParts(20.0f, 10.0f, 20.0f, 10.0f);
}

void TargetingWindow::playOpenAnimation()
{
    // The window appears at once. When there is no tween, no finish event will come, so
    // openFinished() is called directly to complete the opening.
    if (!jumpAlpha(1.0f, &Window::onOpenTransitionDone))
        openFinished();
}

void TargetingWindow::playCloseAnimation()
{
    // As with opening, the close has to be completed by hand when no tween reports its end.
    if (!jumpAlpha(0.0f, &Window::onCloseTransitionDone))
        closeFinished();
}

bool TargetingWindow::jumpAlpha(float to, void (Window::*done)(Event*))
{
    // A tween of no length: the transition ends with it.
    if (Animation* tween = tweenAlpha(this, 0, &alpha, true, 0.0f, to, 0.0f)) {
        // The handler is a member of Window, so the object is cast to that base to match it.
        tween->addEventListener(Animation::kFinished, FunctorWrapper(static_cast<Window*>(this), done));
        return true;
    }
    alpha = to;
    return false;
}
