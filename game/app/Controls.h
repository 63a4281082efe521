#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/ui/ToggleManager.h"

class ActionToggle;
class Block;
class BuildableActionToggle;
class BuildableObject;
class Button;
class ControlsEffects;
struct Particle;
class DisplayObject;
class Event;
class GameAction;
class GameMoveStick;
class LabelButton;
class Layout;
class MiniMapCompass;
class Sprite;
class TerrainCharacter;
class TerrainPlayerCharacter;
class TextField;
class ToggleButton;
class Window;
struct TurnActionRecord;

// The in-game HUD: the game screen's 2D layer, which receives the
// player-owned turn actions first. While one exists it is the session's
// current HUD.
class Controls : public Layer2D {
public:
    Controls();
    ~Controls() override;

    // The HUD's part of a player-owned action (executeGameAction); the world layer's follows.
    virtual void handlePlayerAction(const TurnActionRecord& action);
    // Hands the kind and intensity to the screen-effect overlay, when the HUD has one.
    virtual void showScreenEffect(int32_t kind, float intensity);
    // Shows the target button for what the local character holds and can
    // aim; the HUD's own button does it, the base has none.
    virtual void updateTargetButton() {}
    // The HUD's own line in the middle of the screen (the respawn countdown);
    // an empty text hides it.
    virtual void showMessage(const std::string& text);
    // Fades that line out.
    virtual void hideMessage();
    // Refreshes after a purchase or a level change; the HUD's counters, build
    // list and banner do it, the base has none.
    virtual void updateResourceCounters();
    virtual void updateCatalogueList() {}
    virtual void showLevelUp(int32_t level);
    // The pause window, animated, when the application is interrupted
    // during a game; the HUD's own window shows it, the base only notes it.
    virtual void showPauseWindow();
    // START in the barracks placement: queues the player's ready action (2)
    // for the current turn.
    virtual void sendReadyAction(Event* event = nullptr);
    // Until the HUD's START button exists, Enter gives START in the placement phase.
    int32_t handleTouch(InputEvent* input) override;

    // Labels that follow world objects (other players' names), the newest first.
    virtual void insertWorldLabel(DisplayObject* label);
    // Hands the label back to the caller; false when the HUD does not hold it.
    virtual bool removeWorldLabel(DisplayObject* label);
    // Makes the minimap compass pulse; the HUD that draws one flashes its markers.
    virtual void pulseCompass(float strength, float seconds);

    // ---- what the world layer's camera and touches call ----
    // After each camera placement: the HUD looks for what the crosshair is on.
    virtual void scanTarget();
    // The view turn a drag asks for (degrees); the HUD sends it with its
    // next movement action. The base keeps the last one.
    virtual void setLookInput(float pitch, float yaw, float roll);
    // The object menus for a picked character or block.
    virtual void openCharacterMenu(TerrainCharacter* character);
    virtual void openBlockMenu(Block* block);
    // While the targeting window or the screenshot catcher is shown, taps on
    // the world pick nothing.
    virtual bool isTargetingOpen() const;
    virtual bool isScreenshotCatcherShown() const;
    float lookInput[3] = {0.0f, 0.0f, 0.0f};
    TerrainCharacter* menuCharacter = nullptr; // the last character handed to the menu, not owned
    Block* menuBlock = nullptr;                // the last block handed to the menu, not owned

    ControlsEffects* screenEffects = nullptr;  // the HUD's overlay, not owned here
    std::string message;                       // the line shown, empty when none
    std::vector<DisplayObject*> worldLabels;   // owned
    bool pauseWindowAsked = false;

    // ---- the HUD's elements and their layout (ControlsLayout.cpp) ----
    // HUD states: before the game, the character hidden, building, fighting.
    static constexpr int16_t kStateBeforeGame = -1;
    static constexpr int16_t kStateHidden = 100;
    static constexpr int16_t kStateBuilding = 101;
    static constexpr int16_t kStateFighting = 102;
    static constexpr int32_t kSlotCount = 8;
    static constexpr int32_t kShownSlots = 4;
    // Where the bar waits, below the screen's edge, while its slots change.
    static constexpr float kBarHiddenY = -50.0f;
    static constexpr float kFadeSeconds = 0.1f;
    static constexpr float kSlideSeconds = 0.2f;

    // Builds every element and window once, then lays them out.
    void buildContent() override;
    virtual TextField* createTitleText();
    // Sizes the HUD to the screen and places the elements; on every resize.
    virtual void layout(Event* event = nullptr);

    // ---- states, visibility and the equipment bar (ControlsStates.cpp) ----
    bool setState(int16_t newState) override;
    virtual void showControls(bool animated);
    virtual void hideControls(bool animated);
    virtual void hideAllControls(bool animated);
    virtual void updateCombatControls(bool animated);
    virtual void setBarMode(int32_t mode, bool animated);
    virtual void rebuildEquipmentBar(Event* slideEnd);
    virtual BuildableActionToggle* findEquipmentSlot(int32_t slot) const;
    virtual void refreshEquipmentSlots();
    virtual void updateEquipmentSlot(int32_t slot);
    virtual void onEquipmentListSelected(Event* event);
    virtual void onPauseWindowOpened(Event* event);
    virtual void onPauseWindowClosed(Event* event);
    // The pause window's tab (4678): the Equip tab shows slots 4-7, the others 0-3.
    virtual void onPauseTabChanged(Event* event);
    void openWindow(Window* window, int32_t modalType, bool animate) override;
    void closeWindow(Window* window, bool animate) override;
    bool isPauseWindowOpen() const;
    // The tool code a toggle writes into the selection mode: 14 remove, 15
    // select; a slot's own code (13 block or add-on, 19 equipment, 0 empty).
    int32_t toolCodeOf(const ToggleButton* toggle) const;
    // A slot's entry changed by placing or discarding (9280): action 17.
    virtual void onSlotContentChanged(Event* event = nullptr);
    // A double tap on a slot holding equipment: action 21 (reload).
    virtual void onSlotDoubleTapped(Event* event = nullptr);
    // Each frame: every shown slot's auto-use and use bar.
    virtual void updateSlots();

    float hudScale = 1.0f;
    // 1.6 / screen scale on the desktop (anchors and texts), else 1.
    float desktopScale = 1.0f;
    bool built = false;

    DisplayObject* topLeft = nullptr;
    DisplayObject* topRight = nullptr;
    DisplayObject* bottomRight = nullptr;
    DisplayObject* barAnchor = nullptr;
    Button* screenshotCatcher = nullptr;
    GameMoveStick* moveStick = nullptr;
    Layout* squareColumn = nullptr;
    Button* pauseButton = nullptr;
    Button* viewButton = nullptr;
    Button* messageButton = nullptr;  // only in a running multiplayer game
    Button* botMenuButton = nullptr;  // only with a chosen bot
    Button* battleButton = nullptr;
    Button* buildButton = nullptr;
    Button* jumpButton = nullptr;
    Button* attackButton = nullptr;
    Button* flyUpButton = nullptr;
    Button* flyDownButton = nullptr;
    Button* startWaveButton = nullptr;
    Button* dayNightButton = nullptr;
    MiniMapCompass* compass = nullptr;
    Sprite* crosshair = nullptr;
    TextField* scannerText = nullptr;
    ActionToggle* removeToggle = nullptr;
    Layout* equipmentBar = nullptr;
    std::array<BuildableActionToggle*, kSlotCount> slotToggles{};
    ActionToggle* selectToggle = nullptr;
    Button* reloadButton = nullptr;
    TextField* mineralsCounter = nullptr;
    TextField* goldCounter = nullptr;
    TextField* mineralsCost = nullptr;
    TextField* goldCost = nullptr;
    TextField* powerCounter = nullptr;
    Sprite* powerIcon = nullptr;
    TextField* levelText = nullptr;
    TextField* promptText = nullptr;
    TextField* hpText = nullptr;
    TextField* bhpText = nullptr;
    TextField* itemNameText = nullptr;
    TextField* statusText = nullptr;
    TextField* centreMessage = nullptr;  // made on demand by the messages
    std::vector<TextField*> titleTexts;  // fade with the other controls
    ToggleManager toggleGroup{1, true};

    // The HUD's windows, registered with the layer for the life of the HUD.
    Window* pauseWindow = nullptr;
    Window* gameOverWindow = nullptr;
    Window* objectMenuWindow = nullptr;
    Window* targetingWindow = nullptr;
    Window* paintingWindow = nullptr;
    Window* resourcesWindow = nullptr;
    Window* objectInfoWindow = nullptr;
    Window* saveWindow = nullptr;
    Window* levelCompleteWindow = nullptr;
    Window* levelUpWindow = nullptr;
    Window* attackOptionsWindow = nullptr;
    Window* messageWindow = nullptr;

    // 0 no slot shown, 1 slots 0-3, 2 slots 4-7.
    int32_t barMode = 0;
    BuildableObject* selectedObject = nullptr;  // not owned


    // ---- messages, warnings, counters and markers ----
    static constexpr int32_t kCostShortColour = 0xFF4F3F;
    static constexpr int32_t kCostMetColour = 0x99FF5C;
    static constexpr float kMarkerSize = 25.0f;
    // The short upper-case text above the crosshair, faded after the duration.
    virtual void showScannerText(const std::string& text, float duration);
    // The enemy player's approach sides as the top layer's message.
    virtual void showWaveWarning(Event* event = nullptr);
    // The warning for approach direction codes at a level; empty without a direction.
    static std::string waveWarningText(const std::vector<int32_t>& directions, int32_t level, bool enemyIdle);
    // Game event 78947 (a new current level); called with none when the fight phase starts.
    virtual void onLevelChanged(Event* event = nullptr);
    // The local wallet's counters and the cost colours of the selected object.
    virtual void updateCurrencyText(Event* event = nullptr);
    virtual void updateCostLabels();
    // One marker at a world point; null when the point is out of view (with checkView).
    virtual Particle* addScreenMarker(int32_t colour, bool checkView, float x, float y, float z, float maxDistance);
    // Marks the characters of a team (every team when negative); the last marker or null.
    virtual Particle* updateScreenMarkers(int32_t team, int32_t unused, bool lineOfSight, bool boss, bool byType,
                                          float minFacing, float maxDistance);
    virtual void pauseScreenEffects(Event* event = nullptr);
    virtual void resumeScreenEffects(Event* event = nullptr);
    // The per-frame part: the ownership scan's timer and the marker pool.
    virtual void updateTargetScan(float seconds);
    virtual void endScreenMarkerFrame();
    // The game events the messages listen to; the constructor and destructor call them.
    void addMessageListeners();
    void removeMessageListeners();
    float scanTimer = 0.0f;
    std::array<int32_t, 3> scanCell{-1, -1, -1};
    std::vector<Particle*> screenMarkers;  // particles of screenEffects, not owned
    int32_t screenMarkersUsed = 0;
    Window* shownLevelCompleteWindow = nullptr;  // the one whose close shows the warning

private:
    Button* makeSquareButton(const std::string& inputAction, const std::string& iconName);
    Button* makeBackgroundButton(const std::string& frame, float pressScale);
    ActionToggle* makeToggle(const std::string& name, const std::string& iconName);
    void setHudTouches(bool on);
    void fadeTo(DisplayObject* node, float alpha, float seconds);
    void restartPromptPulse();
    void keepBarAbovePauseWindow();
    TerrainPlayerCharacter* localPlayer() const;
    void queuePlayState(int32_t playState);

public:
    // ---- controls, actions, phases and prompts ----
    // (ControlsActions.cpp, ControlsPhases.cpp.) Every control queues game
    // actions for the current turn; none changes the game state itself. The
    // handlers take the button's event (listeners are called with it).
    virtual void onPausePressed(Event* event = nullptr);
    virtual void onViewTogglePressed(Event* event = nullptr);
    virtual void onJumpPressed(Event* event = nullptr);
    virtual void onAttackPressed(Event* event = nullptr);
    virtual void onAttackReleased(Event* event = nullptr);
    virtual void onReloadPressed(Event* event = nullptr);
    virtual void onStartWavePressed(Event* event = nullptr);
    virtual void onDayNightPressed(Event* event = nullptr);
    virtual void updateDayNightIcon();
    virtual void onBotMenuPressed(Event* event = nullptr);
    virtual void onMessagePressed(Event* event = nullptr);
    virtual void onReturnToBattlePressed(Event* event = nullptr);
    virtual void onBuildModePressed(Event* event = nullptr);
    virtual void cancelFlyDown(Event* event = nullptr);
    virtual void cancelFlyUp(Event* event = nullptr);
    virtual void flyUp(Event* event = nullptr);
    virtual void flyDown(Event* event = nullptr);
    virtual void confirmQuit(Event* event = nullptr);
    virtual void quitToMenu();
    virtual void confirmRegenerateMap(Event* event = nullptr);
    virtual void regenerateMap();
    virtual void toggleCrouch();
    virtual void dismissObjectMenu();
    // Hooks the built controls to the operations above and listens to the game.
    void connectControls();
    // While playing, a finger held by the attack button or the move stick
    // goes straight to it; -1 when the event takes the normal route.
    int32_t routeHeldFinger(InputEvent* input);
    // The layer's frame, then the frame's movement action.
    void update() override;
    // A game action of the local character (null: no character, no action
    // of that type, or the turn engine refused it).
    TurnActionRecord* queueCharacterAction(int32_t type, bool forced, float p1 = 0, float p2 = 0, float p3 = 0,
                                           float p4 = 0, float p5 = 0);
    // The frame's movement action from the stick's axes, the vertical and
    // the look input and the character's pending item codes.
    virtual void queueMovementAction(float axisX, float axisY);
    // A slot's content changed (action 17) and a slot's double tap (action 21).
    virtual void sendSlotContent(int32_t objectId, int32_t slot);
    virtual void reloadSlotObject(int32_t objectId);

    // The player-owned actions 1, 2, 3 and 5; true when handled here.
    virtual bool executeGameAction(const TurnActionRecord& action);
    virtual void onGamePhaseChanged(Event* event);
    virtual void onAttackStateChanged(Event* event);
    virtual void updatePlacementReadyCount();
    virtual void updateAttackReadyCount();
    virtual void showStartButton(bool animated);
    virtual void openSaveWindow();
    virtual void onSaveWindowClosed(Event* event);
    // Once per turn from the game update: the placement and attack
    // countdowns change the game when they run out, so they count turns.
    virtual void updateCountdowns(float seconds);
    void addGameListeners();
    void removeGameListeners();
    // Action 3 by mode; the quick message of action 5.
    void startWaveFor(const TurnActionRecord& action);
    void startVotedAttack();
    void showQuickMessage(const TurnActionRecord& action);
    // Quickstart: save the fortress before the first attack?
    void askToSaveFortress();
    void enterPlacementPhase();
    void enterGameOverPhase();
    // The icon at the button's centre, on whole units.
    static void setCentredIcon(Button* button, const std::string& texture);

    // -1, 0 or +1 from the fly buttons until the next movement action.
    int32_t verticalInput = 0;
    float placementCountdown = 0.0f;
    float attackCountdown = 0.0f;
    // The barracks placement's buttons; they live through phase 4 only.
    LabelButton* startButton = nullptr;
    LabelButton* restartButton = nullptr;
    LabelButton* quitButton = nullptr;
    bool gameListening = false;

public:
    // ---- the targeting, painting, resources and level-up windows ----
    // (ControlsTargeting.cpp.) Made once by buildContent.
    void createTargetingWindows();
    // A player action (type, target mode, team) waiting for a tap on the
    // world, with the three parameters it is queued with.
    virtual void openTargetingForAction(int32_t actionType, int32_t targetMode, int32_t team, float p1, float p2,
                                        float p3);
    virtual void openTargetingForBlock(Block* block, GameAction* action, float p1 = 0, float p2 = 0, float p3 = 0);
    virtual void openTargetingForObject(TerrainCharacter* object, GameAction* action, float p1 = 0, float p2 = 0,
                                        float p3 = 0);
    virtual void closeTargeting(Event* event = nullptr);
    virtual void onTargetingClosed(Event* event = nullptr);
    virtual void hideTargeting(Event* event = nullptr);

private:
    // Opens the targeting window under the HUD's other elements, the controls hidden.
    void showTargetingWindow(float p1, float p2, float p3);

public:
    // ---- per-frame update, screenshots and game over (ControlsUpdate.cpp) ----
    // The pause window's camera: the controls hide and the next tap anywhere takes the picture.
    virtual void startScreenshotMode(Event* event = nullptr);
    virtual void takeScreenshot(Event* event = nullptr);
    // Asks the graphics driver for the centred square, scaled to 256 x 256.
    virtual void captureThumbnail();
    // The capture arrives (graphics event 3); kept only for a saved game.
    virtual void saveScreenshot(Event* event = nullptr);
    // Pauses the game and opens the game-over window.
    virtual void showGameOver(Event* event = nullptr);
    virtual void showGameOverModal();
    // The frame's texts, in the frame's order.
    void updateFlyButtons(float seconds);
    void updateStatusText();
    void updateReloadingMessage();
    void updateHitPointTexts();
    void updatePowerCounter();
    void updateLevelTexts();
    void placeLevelTexts();
    // The arena's level text: places by summed team score, ties share a place.
    static std::string arenaScoreboard();
    // The document path of a saved game's picture ("game" + id + ".png").
    static std::string screenshotPath(const std::string& savedGameId);
    static constexpr int32_t kThumbnailSize = 256;
    static constexpr float kArenaAlertSeconds = 10.0f;
    // The destructor's: the graphics driver's event 3 no longer reaches this HUD.
    void removeScreenshotListener();
    bool screenshotListening = false;
};
