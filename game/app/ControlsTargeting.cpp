/*
 * Opens and closes the window in which a target is chosen, and hides the HUD meanwhile. Each
 * opener first tells the window what the action applies to, then goes through showTargetingWindow,
 * which stores three parameters, opens the window and hides the controls. The window's closed
 * event brings them back, so hideTargeting only has to close it. createTargetingWindows has to run
 * before the openers have an effect.
 */
#include "game/app/Controls.h"
#include "game/app/Environment.h"
#include "game/windows/BlockPaintingWindow.h"
#include "game/windows/BlockResourcesWindow.h"
#include "game/windows/CharacterLevelUpWindow.h"
#include "game/windows/TargetingWindow.h"
#include "game/world/Terrain.h"
#include "game/world/GameSession.h"

void Controls::createTargetingWindows()
{
    targetingWindow = new TargetingWindow();
    addWindow(targetingWindow);
    targetingWindow->addEventListener(Window::kClosedEvent, FunctorWrapper(this, &Controls::onTargetingClosed));
    paintingWindow = new BlockPaintingWindow();
    addWindow(paintingWindow);
    resourcesWindow = new BlockResourcesWindow();
    addWindow(resourcesWindow);
    levelUpWindow = new CharacterLevelUpWindow();
    addWindow(levelUpWindow);
}

void Controls::showTargetingWindow(float p1, float p2, float p3)
{
    // This cast is unchecked. The openers below test the type with dynamic_cast first, and a new
    // caller has to do the same.
    auto* window = static_cast<TargetingWindow*>(targetingWindow);
    window->actionParams[0] = p1;
    window->actionParams[1] = p2;
    window->actionParams[2] = p3;
    openWindow(window, Window::kPlainType, true);
    // Under every other element of the HUD.
    setChildIndex(window, 0);
    // Comes after the window is opened: hideControls asks isTargetingOpen() to decide whether the
    // message button goes too.
    hideControls(false);
}

void Controls::openTargetingForAction(int32_t actionType, int32_t targetMode, int32_t team, float p1, float p2,
                                      float p3)
{
    auto* window = dynamic_cast<TargetingWindow*>(targetingWindow);
    if (!window)
        return;
    window->setPlayerAction(actionType, targetMode, team);
    // Without an environment the window gets a null target.
    window->setTarget(currentEnvironment ? currentEnvironment->terrain : nullptr);
    showTargetingWindow(p1, p2, p3);
}

void Controls::openTargetingForBlock(Block* block, GameAction* action, float p1, float p2, float p3)
{
    if (auto* window = dynamic_cast<TargetingWindow*>(targetingWindow)) {
        window->setBlockForAction(block, action);
        showTargetingWindow(p1, p2, p3);
    }
}

void Controls::openTargetingForObject(TerrainCharacter* object, GameAction* action, float p1, float p2, float p3)
{
    if (auto* window = dynamic_cast<TargetingWindow*>(targetingWindow)) {
        window->setObjectForAction(object, action);
        showTargetingWindow(p1, p2, p3);
    }
}

void Controls::closeTargeting(Event*)
{
    showControls(false);
    if (targetingWindow)
        closeWindow(targetingWindow, true);
}

void Controls::onTargetingClosed(Event*)
{
    showControls(false);
}

void Controls::hideTargeting(Event*)
{
    if (targetingWindow)
        closeWindow(targetingWindow, true);
}

bool Controls::isTargetingOpen() const
{
    return targetingWindow && targetingWindow->isOpen();
}
