// The HUD's elements: what it builds once and where it places them on every
// resize.
#include <algorithm>

#include "game/app/Controls.h"
#include "game/effects/ControlsEffects.h"
#include "game/multiplayer/GameMessageWindow.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/ActionToggle.h"
#include "game/windows/BuildableActionToggle.h"
#include "game/windows/AttackOptionsWindow.h"
#include "game/windows/BuildableActionToggle.h"
#include "game/windows/BuildableObjectInfoWindow.h"
#include "game/windows/GameMoveStick.h"
#include "game/windows/GameOverWindow.h"
#include "game/windows/GameObjectMenuWindow.h"
#include "game/windows/GameWindowLook.h"
#include "game/windows/LevelCompleteWindow.h"
#include "game/windows/MiniMapCompass.h"
#include "game/windows/SaveGameWindow.h"
#include "game/windows/PauseWindow.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/ToggleButton.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/services/Device.h"
#include "velmar/services/IGameNetwork.h"

namespace {

// Builds the HUD's controls a single time in buildContent and leaves their screen-dependent places
// to layout, which buildContent calls at its end and the resize event calls again. Many controls
// hang under the corner anchors topLeft, topRight, bottomRight and barAnchor, so their positions
// are offsets from a corner and the anchors carry the screen size and scale. The game mode,
// difficulty and network decide which optional controls are made, so later steps test those
// pointers first. The tools and bar slots share toggleGroup, whose change event leads to
// onEquipmentListSelected.
constexpr const char* kTitleFont = "CharriotDeluxe.ttf";
constexpr int32_t kGraphicsResized = 21;

// Pass-through flags counted from 0: select, move, press, release, tap.
void passThrough(UIComponent* c, std::initializer_list<int> phases)
{
    // Flags are only switched on here, so a phase left out of the list keeps the component's own
    // default. The list {1, 3} sets move and release; a number outside 0 to 4 is ignored.
    for (int p : phases) {
        switch (p) {
        case 0: c->passThroughSelect = true; break;
        case 1: c->passThroughMove = true; break;
        case 2: c->passThroughPress = true; break;
        case 3: c->passThroughRelease = true; break;
        case 4: c->passThroughTap = true; break;
        default: break;
        }
    }
}

// A control hint as the button's overlay, only until the first fight.
void addHint(Button* button, int32_t type, const std::string& text, int32_t alignX, int32_t alignY, float offsetX,
             float offsetY)
{
    // The test runs once, while the button is being built. A hint that is already attached is not
    // taken away here when the tutorial is seen later.
    if (isTutorialSeen(1))
        return;
    auto* holder = new Sprite();
    holder->addChild(createControlHint(type, text));
    button->setOverlay(holder, alignX, alignY, true, offsetX, offsetY, -1.0f);
}

bool modeHasDayNight()
{
    // Sandbox has the day/night button at every difficulty, arena only at difficulty 2.
    return gameState.gameMode == GameModeSandbox || (gameState.gameMode == GameModeArena && difficulty == 2);
}

bool modeHidesResourceCounters()
{
    // In these modes buildContent makes none of the four mineral and gold fields, so code that
    // writes to them has to test the pointers.
    return gameState.gameMode == GameModeSandbox || gameState.gameMode == GameModeArena;
}

bool inMultiplayerGame()
{
    // The current network: the default one never plays a game.
    return currentGameNetwork != nullptr && currentGameNetwork->isInGame();
}

} // namespace

Button* Controls::makeSquareButton(const std::string& inputAction, const std::string& iconName)
{
    auto* button = new Button();
    button->setPartTexture(kPartBackground, "ui_controls_square_button");
    button->setIcon(iconName);
    // An empty action name skips the binding, so a button can have the square look without being
    // tied to an input action.
    if (!inputAction.empty())
        button->setInputAction(inputAction);
    return button;
}

Button* Controls::makeBackgroundButton(const std::string& frame, float pressScale)
{
    auto* button = new Button();
    button->setPartTexture(kPartBackground, frame);
    button->setPressScale(pressScale, 1.0f);
    return button;
}

// The fixed tools: the slot look with a fixed icon.
ActionToggle* Controls::makeToggle(const std::string& toggleName, const std::string& iconName)
{
    auto* toggle = new ActionToggle();
    toggle->name = toggleName;
    if (!iconName.empty())
        toggle->setIconScaled(iconName, 1.0f);
    return toggle;
}

TextField* Controls::createTitleText()
{
    auto* text = new TextField();
    text->setFont(kTitleFont, 6, 8, 9);
    // The width matters for more than wrapping: buildContent and layout subtract it to find x, so
    // a caller that wants another width must set it before placing the field.
    text->width = 60.0f;
    text->hAlignCode = TextField::kAlignRight;
    text->setColor(0xFFFFFF);
    text->setShadow(0x000000, 0.6f, -1.0f, -1.0f);
    // The field is listed in titleTexts here but has no parent yet; the caller adds it to the
    // anchor it belongs to.
    titleTexts.push_back(text);
    return text;
}

void Controls::buildContent()
{
    // A second run would replace the stored pointers with new controls while the old ones stayed
    // in the scene, and would register the listeners again.
    if (built)
        return;
    built = true;
    const bool desktop = deviceClass == 2;
    const bool tablet = deviceClass == 1;
    const float W = screenMetrics.screenWidth;
    const float H = screenMetrics.screenHeight;

    // The anchors come first because the controls below are added to them. Their places are set by
    // layout, with y growing upwards, so children of the top anchors use negative y.
    topLeft = addChild(new DisplayObject());
    topRight = addChild(new DisplayObject());
    bottomRight = addChild(new DisplayObject());
    bottomRight->setScale(hudScale, hudScale, 1.0f);

    // The effects layer is kept as large as the screen because addScreenMarker gives its particles
    // screen coordinates.
    auto* effects = new ControlsEffects();
    effects->width = W;
    effects->height = H;
    addChild(effects);
    screenEffects = effects;

    // This button covers the whole screen without being seen. Move, press, release and tap pass
    // through it, so it does not keep those touches from the rest of the HUD.
    screenshotCatcher = new Button();
    screenshotCatcher->setPartColorAlpha(kPartBackground, 0x000000, 0.0f, W, H);
    screenshotCatcher->alpha = 0.0f;
    passThrough(screenshotCatcher, {1, 2, 3, 4});
    addChild(screenshotCatcher);
    // click -> takeScreenshot: the screenshot path comes with the per-frame update.

    moveStick = new GameMoveStick();
    moveStick->setPartTexture(kPartBackground, "ui_controls_move_stick_bg");
    moveStick->setPartTexture(AnalogStick::kPartKnob, "ui_controls_move_stick");
    moveStick->knobReachesRim = true;
    addHint(moveStick, 4, "Move", 6, 6, 10.0f, -5.0f);
    if (desktop) {
        // Keys drive it on the desktop; it is never seen.
        moveStick->setInputAction("Move");
        moveStick->alpha = 0.0f;
    }
    addChild(moveStick);

    // Buttons are added to this column in a fixed order: pause, view, then message and bot menu
    // when they exist. Their places come from arrange in layout, not from positions set here.
    squareColumn = new Layout(0, 5.0f, 0.0f);
    squareColumn->flipCode = 9;
    topRight->addChild(squareColumn);
    // Only the icon depends on quitInsteadOfPause; the input action is "Pause" in both cases.
    pauseButton = makeSquareButton("Pause", quitInsteadOfPause ? "ui_button_close" : "ui_icon_pause_menu");
    squareColumn->addChild(pauseButton);
    // The icon shows the view that a press would switch to, so a player in first person sees the
    // third-person icon.
    viewButton = makeSquareButton(
        "View", currentPlayerProfile().firstPerson ? "ui_icon_third_person" : "ui_icon_first_person");
    passThrough(viewButton, {3});
    addHint(viewButton, 2, "1st/3rd Person", 2, 6, 0.0f, 0.0f);
    squareColumn->addChild(viewButton);
    // Whether a network game is running is asked once, at build time. The answer also decides
    // further down whether a chat window is made, so this block must stay ahead of the windows.
    if (inMultiplayerGame()) {
        messageButton = makeSquareButton("Message", "ui_icon_message");
        passThrough(messageButton, {3});
        squareColumn->addChild(messageButton);
    }
    // A negative chosenBotId means that no bot is chosen, and the column then has no bot button.
    if (gameState.chosenBotId >= 0) {
        botMenuButton = makeSquareButton("Bot Menu", "ui_icon_bot");
        passThrough(botMenuButton, {3});
        addHint(botMenuButton, 2, "Bot Control", 2, 6, 0.0f, 0.0f);
        squareColumn->addChild(botMenuButton);
    }

    const bool sandbox = gameState.gameMode == GameModeSandbox;
    // This button exists in sandbox and in multiplayer co-op. It is added to topRight rather than
    // to the column, and layout puts it just below the column.
    if (sandbox || (gameState.gameMode == GameModeCoOp && isMultiplayerGame())) {
        battleButton = makeSquareButton("Fly/Land", "ui_icon_foot");
        passThrough(battleButton, {3});
        if (sandbox)
            addHint(battleButton, 2, "Build/Fight", 2, 6, 0.0f, 0.0f);
        topRight->addChild(battleButton);
    }
    // The build button shares its input action and its place with battleButton; layout gives both
    // the same position.
    if (sandbox) {
        buildButton = makeSquareButton("Fly/Land", "ui_icon_hammer");
        passThrough(buildButton, {3});
        topRight->addChild(buildButton);
    }

    jumpButton = makeBackgroundButton("ui_controls_jump_button", 1.1f);
    // The position of this button and of attackButton is their centre, which is why layout adds
    // half of the attack button's size to its offsets.
    jumpButton->setRegistrationAlignment(6, 6, -1);
    passThrough(jumpButton, {1, 3});
    addHint(jumpButton, 0, "Jump", 6, 0, 0.0f, 0.0f);
    bottomRight->addChild(jumpButton);
    attackButton = makeBackgroundButton("ui_controls_action_button", 1.1f);
    attackButton->setRegistrationAlignment(6, 6, -1);
    passThrough(attackButton, {1, 2, 3, 4});
    // A press that slides off the button still counts as held, so an attack goes on while the
    // finger drags.
    attackButton->keepPressedOutside = true;
    addHint(attackButton, 0, "Attack", 6, 0, 0.0f, 0.0f);
    bottomRight->addChild(attackButton);
    if (desktop) {
        // The mouse buttons anywhere stand for them on the desktop.
        jumpButton->rightClickAnywhere = true;
        attackButton->leftClickAnywhere = true;
        jumpButton->alpha = 0.0f;
        attackButton->alpha = 0.0f;
    }
    flyUpButton = makeBackgroundButton("ui_controls_up_button", 1.1f);
    // The two fly buttons differ in vertical alignment because layout gives them the same point;
    // the alignment alone keeps them from lying on top of each other.
    flyUpButton->setRegistrationAlignment(6, 1, -1);
    // Holding the button repeats its click, and wheelUpClicks lets the mouse wheel do the same, so
    // one handler serves touch, holding and scrolling.
    flyUpButton->setAutoRepeat(0.15f, false);
    flyUpButton->wheelUpClicks = true;
    passThrough(flyUpButton, {3});
    addHint(flyUpButton, 2, "Fly Up", 2, 6, 0.0f, 0.0f);
    bottomRight->addChild(flyUpButton);
    flyDownButton = makeBackgroundButton("ui_controls_down_button", 1.1f);
    flyDownButton->setRegistrationAlignment(6, 0, -1);
    flyDownButton->setAutoRepeat(0.15f, false);
    flyDownButton->wheelDownClicks = true;
    passThrough(flyDownButton, {3});
    addHint(flyDownButton, 2, "Fly Down", 2, 6, 0.0f, 0.0f);
    bottomRight->addChild(flyDownButton);

    const int32_t mode = gameState.gameMode;
    // Three outcomes follow: an invisible button in survival, quickstart and co-op below
    // difficulty 2 or above it, a visible one in sandbox, and none otherwise. The code below
    // relies on the pointer to tell these apart.
    if (difficulty != 2 &&
        (mode == GameModeSurvival || mode == GameModeQuickstart || mode == GameModeCoOp)) {
        // Invisible, over the compass: tapping the compass starts the wave.
        startWaveButton = new Button();
        startWaveButton->setPartColorAlpha(kPartBackground, 0xFFFFFF, 0.0f, 60.0f, 60.0f);
        startWaveButton->setRegistrationAlignment(6, 6, -1);
        startWaveButton->setInputAction("Start Wave");
        // The position is the button's centre. For a size of 60 by 60, x is 30 + 20 = 50 and y is
        // -10 - 30 = -40, measured from the top-left corner.
        startWaveButton->setPosition(startWaveButton->width / 2.0f + 20.0f, -10.0f - startWaveButton->height / 2.0f,
                                     0.0f);
        topLeft->addChild(startWaveButton);
    } else if (sandbox) {
        startWaveButton = makeSquareButton("Start Wave", "ui_icon_sword");
        // Here the position is the lower left corner, so the whole height is taken off to leave a
        // gap of 5 under the screen's top edge.
        startWaveButton->setPosition(5.0f, -5.0f - startWaveButton->height, 0.0f);
        topLeft->addChild(startWaveButton);
    }
    // This has to follow the start-wave button. Sandbox has one, so the day/night button goes 5 to
    // its right; arena has none, so it takes the corner itself.
    if (modeHasDayNight()) {
        dayNightButton = makeSquareButton("Day/Night", "ui_icon_moon");
        if (startWaveButton)
            dayNightButton->setPosition(startWaveButton->x + startWaveButton->width + 5.0f, startWaveButton->y, 0.0f);
        else
            dayNightButton->setPosition(5.0f, -5.0f - dayNightButton->height, 0.0f);
        topLeft->addChild(dayNightButton);
    }
    compass = new MiniMapCompass();
    // The invisible button and the compass share one point, so a tap on the compass lands on the
    // button. In sandbox the compass moves 60 below the visible button, and with no button it goes
    // to (45, -45).
    if (startWaveButton)
        compass->setPosition(startWaveButton->x, startWaveButton->y - (sandbox ? 60.0f : 0.0f), 0.0f);
    else
        compass->setPosition(45.0f, -45.0f, 0.0f);
    // A switched-off compass is still created and only made transparent, so the pointer can be
    // used for pulses in either case.
    compass->alpha = showMiniMapCompass ? 1.0f : 0.0f;
    topLeft->addChild(compass);

    crosshair = new Sprite("ui_controls_reticle", 0.0f, 0.0f);
    crosshair->setRegistrationAlignment(6, 6, -1);
    addChild(crosshair);

    scannerText = new TextField("tinyText");
    scannerText->letterSpacing -= 1.0f;
    scannerText->revealSpeed = 30;
    scannerText->hAlignCode = TextField::kAlignCentre;
    scannerText->setShadow(0x000000, 0.4f, -0.5f, -0.5f);
    addChild(scannerText);

    // The remove toggle is needed early: reloadButton copies its size, and layout measures the
    // bar's place from it.
    removeToggle = makeToggle("Remove", "ui_icon_delete");
    removeToggle->setInputAction("Remove Block");
    bottomRight->addChild(removeToggle);
    toggleGroup.addButton(removeToggle);

    // The bar has its own anchor, but layout gives it the same position and scale as bottomRight.
    // That lets the x of removeToggle be used directly to place the bar, although their parents
    // differ.
    barAnchor = addChild(new DisplayObject());
    const float barSpacing = tablet ? 4.0f : 6.0f;
    equipmentBar = new Layout(1, barSpacing, barSpacing);
    // Slots with alpha 0 take up no room in the bar. As the slots start transparent, the bar is
    // empty at first and grows with the page that is shown.
    equipmentBar->skipTransparent = true;
    equipmentBar->useRegistration = false;
    barAnchor->addChild(equipmentBar);
    for (int32_t i = 0; i < kSlotCount; ++i) {
        auto* slot = new BuildableActionToggle();
        // In both value and slotNumber, -1 marks a slot that has not been given anything yet.
        slot->value = -1;
        slot->slotNumber = -1;
        slot->addEventListener(kSlotContentChangedEvent, FunctorWrapper(this, &Controls::onSlotContentChanged));
        slot->addEventListener(kButtonDoubleClick, FunctorWrapper(this, &Controls::onSlotDoubleTapped));
        // Nothing shows until the first state picks the bar's page.
        slot->alpha = 0.0f;
        // The array and the bar hold the same slots in the same order, so an index into
        // slotToggles is also the position in the bar.
        slotToggles[static_cast<size_t>(i)] = slot;
        equipmentBar->addChild(slot);
        toggleGroup.addButton(slot);
    }

    selectToggle = makeToggle("Select", "ui_icon_pointer");
    selectToggle->setInputAction("Select Block");
    bottomRight->addChild(selectToggle);
    toggleGroup.addButton(selectToggle);

    reloadButton = new Button();
    // The size is taken from removeToggle, which therefore has to be built before this point.
    reloadButton->setPartColorAlpha(kPartBackground, 0xFF0000, 0.4f, removeToggle->width, removeToggle->height);
    reloadButton->alpha = 0.0f;
    reloadButton->setInputAction("Reload");
    addChild(reloadButton);

    // The four fields are made together or not at all, so the test of mineralsCounter further down
    // stands for all of them.
    if (!modeHidesResourceCounters()) {
        mineralsCounter = static_cast<TextField*>(topRight->addChild(createTitleText()));
        goldCounter = static_cast<TextField*>(topRight->addChild(createTitleText()));
        mineralsCost = static_cast<TextField*>(topRight->addChild(createTitleText()));
        goldCost = static_cast<TextField*>(topRight->addChild(createTitleText()));
    }
    // The counter and its icon also come as a pair, independent of the mineral and gold fields.
    if (!hidePowerCounter) {
        powerCounter = static_cast<TextField*>(topRight->addChild(createTitleText()));
        powerIcon = new Sprite("ui_icon_power_small", 0.0f, 0.0f);
        topRight->addChild(powerIcon);
    }
    // The counters' places do not change with the screen's size.
    const float counterY = -20.0f;
    const float costY = -35.0f;
    if (mineralsCounter) {
        // The text is right-aligned, so its right edge is what stays fixed. With a width of 60,
        // minerals start at -135 and end at -75, and gold starts at -210 and ends at -150.
        mineralsCounter->setPosition(-75.0f - mineralsCounter->width, counterY, 0.0f);
        goldCounter->setPosition(-150.0f - goldCounter->width, counterY, 0.0f);
        mineralsCost->setPosition(mineralsCounter->x, costY, 0.0f);
        goldCost->setPosition(goldCounter->x, costY, 0.0f);
    }
    if (powerCounter) {
        // Power takes the next step of 75 to the left of gold, or the minerals' place when those
        // fields are missing. With a width of 60, x is -285 or -135.
        const float offset = mineralsCounter ? -225.0f : -75.0f;
        powerCounter->setPosition(offset - powerCounter->width, counterY, 0.0f);
        powerIcon->setPosition(powerCounter->x, powerCounter->y, 0.0f);
    }

    levelText = static_cast<TextField*>(topLeft->addChild(createTitleText()));
    // createTitleText aligns to the right, which suits the counters; the two texts at the left
    // edge need the opposite.
    levelText->hAlignCode = TextField::kAlignLeft;
    promptText = static_cast<TextField*>(topLeft->addChild(createTitleText()));
    promptText->hAlignCode = TextField::kAlignLeft;
    // The pulse works on promptText, so it can start only after that field exists.
    restartPromptPulse();

    hpText = static_cast<TextField*>(bottomRight->addChild(createTitleText()));
    // Both health texts need twice the default width. It is set before layout, which subtracts it
    // to find their x.
    hpText->width = 120.0f;
    bhpText = static_cast<TextField*>(bottomRight->addChild(createTitleText()));
    bhpText->width = 120.0f;

    itemNameText = new TextField();
    itemNameText->setFont(kTitleFont, 5, 8, 9);
    itemNameText->setShadow(0x000000, 0.6f, -1.5f, -1.5f);
    itemNameText->alpha = 0.0f;
    addChild(itemNameText);

    statusText = new TextField("headerText");
    statusText->hAlignCode = TextField::kAlignCentre;
    addChild(statusText);

    // The in-game windows come with their own classes; until then the HUD
    // holds none. Each is made here once and registered with addWindow:
    // the pause window (listening to 5501, 5500 and 4678),
    pauseWindow = new PauseWindow();
    addWindow(pauseWindow);
    pauseWindow->addEventListener(Window::kOpenedEvent, FunctorWrapper(this, &Controls::onPauseWindowOpened));
    pauseWindow->addEventListener(Window::kClosedEvent, FunctorWrapper(this, &Controls::onPauseWindowClosed));
    pauseWindow->addEventListener(PauseWindow::kTabChangedEvent, FunctorWrapper(this, &Controls::onPauseTabChanged));
    // the game-over window,
    gameOverWindow = new GameOverWindow();
    addWindow(gameOverWindow);
    // the object menu (docked by layout),
    objectMenuWindow = new GameObjectMenuWindow();
    addWindow(objectMenuWindow);
    // the targeting window (5500 -> onTargetingClosed),
    targetingWindow = nullptr;
    // the block painting and block resources windows,
    paintingWindow = nullptr;
    resourcesWindow = nullptr;
    // the object info window,
    objectInfoWindow = new BuildableObjectInfoWindow();
    addWindow(objectInfoWindow);
    // the save window,
    saveWindow = new SaveGameWindow();
    addWindow(saveWindow);
    // the level-complete window (5500 -> showWaveWarning),
    levelCompleteWindow = new LevelCompleteWindow();
    addWindow(levelCompleteWindow);
    // the level-up window,
    levelUpWindow = nullptr;
    // the attack options window (sandbox only),
    attackOptionsWindow = new AttackOptionsWindow();
    addWindow(attackOptionsWindow);
    // and the chat window (only with a message button; 5500 -> hideTargeting).
    if (messageButton) {
        // The chat window exists exactly when messageButton does, so its pointer needs a test
        // wherever it is used.
        messageWindow = new GameMessageWindow();
        addWindow(messageWindow);
        messageWindow->addEventListener(Window::kClosedEvent, FunctorWrapper(this, &Controls::hideTargeting));
    }
    // The targeting, painting, resources and level-up windows.
    createTargetingWindows();

    // The listener is in place before the first slot is selected, so a change event sent by that
    // selection would be heard like later ones.
    toggleGroup.addEventListener(ToggleManager::kChangedEvent,
                                 FunctorWrapper(this, &Controls::onEquipmentListSelected));
    toggleGroup.toggleButton(slotToggles[0], true);

    // This comes after the controls and windows have been made, so that it can reach them.
    connectControls();
    // The qualified call runs the base class version and passes over any override in Controls.
    Object::setState(kStateBeforeGame);
    // The counters' texts are filled by the messages and counters once they exist.
    addGlobalEventListener(kGraphicsResized, FunctorWrapper(this, &Controls::layout));
    // The event covers later changes of size; the first placing has to be asked for directly.
    layout();
}

void Controls::layout(Event*)
{
    // A resize may arrive before the controls exist, and the lines below use most pointers without
    // a test.
    if (!built)
        return;
    const float W = screenMetrics.screenWidth;
    const float H = screenMetrics.screenHeight;
    const bool desktop = deviceClass == 2;
    const bool tablet = deviceClass == 1;
    // On the desktop the scale cancels screenScale, so their product stays 1.6: a screenScale of 2
    // gives 0.8. The test for a positive value prevents a division by zero, and other devices use
    // 1.
    desktopScale = desktop && screenScale > 0.0f ? 1.6f / screenScale : 1.0f;

    width = W;
    height = H;
    crosshair->setPosition(W / 2.0f, H / 2.0f, 0.0f);
    screenshotCatcher->setPartColorAlpha(kPartBackground, 0x000000, 0.0f, W, H);
    if (screenEffects) {
        screenEffects->width = W;
        screenEffects->height = H;
    }

    if (!desktop) {
        // With automatic placing the stick reacts in an area a fifth of the screen wide and 60%
        // high, 200 by 360 on a screen of 1000 by 600. Otherwise it has a fixed place.
        if (currentPlayerProfile().autoPlaceMoveStick) {
            moveStick->setTouchArea(W * 0.2f, H * 0.6f);
            moveStick->setPosition(0.0f, 0.0f, 0.0f);
        } else {
            moveStick->setPosition(35.0f, 35.0f, 0.0f);
        }
    }

    // Tablets raise the action buttons by 20. The jump button gets this through the y of
    // attackButton, so it must be placed after it.
    const float lift = tablet ? 20.0f : 0.0f;
    // With a button of 40 by 40, x is -52 - 20 = -72 and y is 20 + 62 = 82, or 102 on a tablet.
    // The jump button then sits at x -117.
    attackButton->setPosition(-52.0f - attackButton->width / 2.0f, attackButton->height / 2.0f + 62.0f + lift, 0.0f);
    jumpButton->setPosition(attackButton->x - 45.0f, attackButton->y, 0.0f);
    flyUpButton->setPosition(-10.0f - flyUpButton->width / 2.0f, flyUpButton->height + 62.0f + lift, 0.0f);
    flyDownButton->setPosition(flyUpButton->x, flyUpButton->y, 0.0f);

    // The column must be arranged first, because its width and height depend on the buttons it
    // holds and both are used on the next line.
    squareColumn->arrange();
    squareColumn->setPosition(-5.0f - squareColumn->width, -5.0f - squareColumn->height, 0.0f);
    // Either button may be missing. Both get the place under the column: with the column at y
    // -120, a height of 30 and a spacing of 5, y is -155.
    for (Button* b : {buildButton, battleButton}) {
        if (b)
            b->setPosition(squareColumn->x + squareColumn->margin,
                           squareColumn->y - b->height - squareColumn->spacing, 0.0f);
    }

    // The bottom row is placed from right to left: remove toggle, bar, select toggle, health
    // texts. Each one starts from the x of the one before, so the order of these steps cannot
    // change.
    removeToggle->setPosition(-10.0f - removeToggle->width * removeToggle->scaleX, 10.0f, 0.0f);
    // The bar's width changes with the visible slots, so it is arranged before the width is read.
    equipmentBar->arrange();
    // This is the common base line of the row. The bar itself goes lower by its margin, so the
    // slots inside it stand level with the toggles on both sides.
    const float selectY = 10.0f;
    equipmentBar->x = removeToggle->x - equipmentBar->width * equipmentBar->scaleX;
    // A running slide owns the bar's height.
    if (AnimationManager::getDefault().findTweenOn(equipmentBar, &equipmentBar->y) == nullptr)
        equipmentBar->y = selectY - equipmentBar->margin;
    // The fields were written directly above; passing the same values to setPosition applies them
    // as a normal move, also when a slide has set y.
    equipmentBar->setPosition(equipmentBar->x, equipmentBar->y, 0.0f);
    selectToggle->setPosition(equipmentBar->x - selectToggle->width * selectToggle->scaleX, selectY, 0.0f);

    hpText->setPosition(selectToggle->x - hpText->width - 5.0f, selectToggle->y + selectToggle->height - 13.0f, 0.0f);
    bhpText->setPosition(hpText->x, hpText->y - 20.0f, 0.0f);

    scannerText->setPosition((W - scannerText->width) / 2.0f, H / 2.0f + 18.0f, 0.0f);

    // Scaling the anchors makes the children grow from their corner, so the offsets above need no
    // scale of their own. The two bottom anchors are also multiplied by hudScale, the top ones are
    // not.
    const float anchorScale = desktop ? desktopScale : 1.0f;
    topLeft->setPosition(0.0f, H, 0.0f);
    topLeft->setScale(anchorScale, anchorScale, 1.0f);
    topRight->setPosition(W, H, 0.0f);
    topRight->setScale(anchorScale, anchorScale, 1.0f);
    bottomRight->setPosition(W, 0.0f, 0.0f);
    bottomRight->setScale(hudScale * anchorScale, hudScale * anchorScale, 1.0f);
    barAnchor->setPosition(W, 0.0f, 0.0f);
    barAnchor->setScale(hudScale * anchorScale, hudScale * anchorScale, 1.0f);

    // The object menu is docked at the top-right once it exists.
    if (objectMenuWindow)
        objectMenuWindow->setPosition(W - objectMenuWindow->width - 5.0f, H - objectMenuWindow->height - 5.0f, 0.0f);

    // A message on show is fitted to the new width and centred again. Its top edge is at 65% of
    // the height and statusText starts 5 above that: with H 600 and a message 30 high, they are at
    // y 360 and 395.
    if (centreMessage && !message.empty()) {
        centreMessage->width = W - 80.0f;
        centreMessage->setText(message);
        centreMessage->setPosition((W - centreMessage->width * centreMessage->scaleX) / 2.0f,
                                   0.65f * H - centreMessage->height * centreMessage->scaleY, 0.0f);
    }
    statusText->setPosition((W - statusText->width) / 2.0f, 0.65f * H + 5.0f, 0.0f);
}

void Controls::restartPromptPulse()
{
    if (!promptText || gameState.gameMode == GameModeArena)
        return;
    // Setting the alpha first makes a restarted pulse begin dim, wherever the previous one had
    // stopped.
    promptText->alpha = 0.2f;
    if (Animation* pulse = tweenAlpha(promptText, 3, &promptText->alpha, true, 1.0f, 1.0f, 0.0f))
        pulse->setRepeatFrom(0, -1, 1.0f, 0.2f, 0.0f);
}
