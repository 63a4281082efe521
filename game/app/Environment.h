#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "velmar/engine/math/Vec3.h"
#include "velmar/engine/scene/Layer3D.h"

class Barracks;
class Bot;
class Event;
class Fill;
class InputEvent;
class SkyBox;
class Sprite;
class SunEffect;
class Terrain;
class TerrainCharacter;
class TerrainPlayerCharacter;
struct TurnActionRecord;

// The 3-D world layer of the game screen: the terrain, the players'
// characters and bots, the barracks, the sky, the water, the sun and the moon.
// Its build makes them unless a game is still loading (phase 1); phase 2 makes
// what is missing, then generates or loads the world and starts the game.
// Headless games (tools, tests) use it without a GL context. While one exists
// it is the session's current world layer.
class Environment : public Layer3D {
public:
    // World sizes in cells, by mode (the build's choice when no saved game
    // gives one). Sandbox worlds grow with the device performance value.
    static constexpr int32_t kSandboxMidPerformance = 256;
    static constexpr int32_t kSandboxHighPerformance = 960;
    // A saved or downloaded fortress asks for at most this many cells on an
    // axis (a larger value is cut to it).
    static constexpr int32_t kMaxWorldSize = 256;
    static constexpr int32_t kMinWorldSize = 8;
    // Random start columns keep this far from the x and z edges.
    static constexpr int32_t kStartColumnInset = 10;
    static constexpr int32_t kPlayerSpawnBlockType = 90;
    static constexpr int32_t kCompanionBotType = 309;
    // Under water the fog takes this colour, scaled by the light.
    static constexpr int32_t kUnderwaterFog[3] = {18, 66, 115};

    Environment();
    // Releases the terrain it holds (and with it the characters).
    ~Environment() override;

    // ---- world start ----
    // The build: effect managers, terrain, characters, sky, water, sun and
    // moon, barracks and camera, in that order. Nothing in phase 1 or once
    // the terrain exists.
    void buildContent() override;
    // The world size the build makes for the mode (and the device's
    // performance value in sandbox), or the saved game's where it gives one.
    static void chooseWorldSize(int32_t mode, int32_t performance, bool desktop, bool savedPending,
                                int32_t& x, int32_t& y, int32_t& z);
    // A size from a saved or downloaded fortress, cut into the sizes a world
    // can have; false when it was out of range.
    static bool boundWorldSize(int32_t& x, int32_t& y, int32_t& z);
    // Creates the world or loads the saved one, places the characters at
    // their start points and starts the game (phase 3, then 4 with a
    // barracks, else 5). With a loaded saved game and no terrain yet, the
    // terrain is made with the saved world size. A saved world that fails
    // to build is replaced by a random one and the result is false; without
    // a saved game and without a terrain, false and nothing changes.
    virtual bool applyLoadedState();
    // Applies the level and bot overrides to the characters.
    virtual void refreshCharacters();
    // The bot of the player in the slot (1 main, 0 second): the one there
    // is released; a type of 300 or more creates a new one of the owner's
    // team, placed 5 to 8 cells from the owner in x and z (synchronised
    // draws). Main bots only while the game set-up allows bots. Returns the
    // new bot, or null. Every device keeps every player's slots, so each
    // replaces the same bot.
    virtual Bot* setPlayerBot(int32_t botType, int32_t playerNumber, int32_t slot);
    // Listener of the game-phase change: 2 builds and starts the world.
    virtual void startGame(Event* event);
    virtual void onWorldReady(Event* event);
    virtual void onBarracksLost(Event* event);
    // The game ends when the local side has lost.
    virtual void checkGameOver(Event* event);
    virtual void onPlayerLeftEvent(Event* event);
    // The session ended: everyone else has left.
    virtual void updatePlayers(Event* event);
    virtual void pauseTerrain(Event* event);
    virtual void resumeTerrain(Event* event);
    virtual void onWorldReadyHook();
    virtual void showStartTutorial();
    virtual void showBuildTutorial();
    // Once per layer: phase 6.
    virtual void endGame();
    // Places the characters of the terrain at their start points.
    void placeCharactersAtStart(int32_t phaseToStart);

    // ---- day and night ----
    // One frame's look of the hour: the fog, the sky, the water, the sun and
    // the moon (the listener of global event 15 calls it). Reads the clock,
    // never changes it.
    virtual void updateDayNight();
    // The night target hour of a survival wave: 2 on waves 5, 11, 16, 19 and
    // every wave above 19 that is a multiple of 4, else 16.
    static int32_t targetHourForWave(int32_t wave);
    // The light step of an hour: -4 at night to 0 by day.
    static float lightStepForHour(float hour);
    // The sky chosen by the build (1 to 4), with its colours and overcast.
    void setSky(int32_t sky);
    // The game-time half of the day, once per turn (the game update calls
    // it): the built layer's clock runs toward the target hour in phase 5
    // and sets the day brightness; then the terrain's ambient colour: white
    // at the day brightness, raised to the screen flash while one lasts
    // (which it fades by the step). The light feeds the game's light tests,
    // so it must count turns, never frames: one turn's 1 / frame rate.
    virtual void advanceDayClock(float seconds);
    // The fog this frame's step set (what it gave the graphics object).
    int32_t getFogColor() const { return fogColor; }
    float getFogNear() const { return fogNear; }
    float getFogFar() const { return fogFar; }
    bool isUnderwater() const { return underwater; }
    // Whether the build made the scene (the game screen's layer, not a tool's).
    bool hasBuiltScene() const { return dayNightRuns; }

    // ---- world content ----
    // Player-owned actions (owner kind 2), after the HUD's handler: the
    // barracks preview (1) and confirmation (2), a player's level and bot
    // (4), a ping (6) and a departed player (255) (EnvironmentActions.cpp).
    virtual void handlePlayerAction(const TurnActionRecord& action);

    // Holds the terrain from now on (a child of the layer once the build
    // made the scene); the old one is released.
    void setTerrain(Terrain* newTerrain);
    // Puts a player's character into the world's list of player characters
    // (the local one also becomes the session's local character).
    void addPlayerCharacter(TerrainCharacter* character);
    TerrainCharacter* getPlayerCharacter(int32_t playerNumber) const;
    // Takes the character out of the lists and releases it (it dispatches its
    // removal event); false when the player has none here.
    bool removePlayerCharacter(int32_t playerNumber);

    // ---- players' bots ----
    Bot* getPlayerBot(int32_t playerNumber, int32_t slot) const;
    // A bot being released (inside the turn): it leaves its slot; a main
    // bot lost that way from this layer's terrain during the running game is
    // created again at the turn clock's next step, still inside the turn.
    void onBotReleased(Bot* bot);
    // Drops every reference to the bot; changes nothing else.
    void forgetBot(const Bot* bot);
    // The same for every world layer alive (several run in one process in
    // tests and tools): what a bot calls when it is released or deleted.
    static void botReleased(Bot* bot);
    static void botDeleted(const Bot* bot);

    Terrain* terrain = nullptr;                      // owned
    TerrainCharacter* localCharacter = nullptr;      // owned by the terrain
    std::vector<TerrainCharacter*> playerCharacters; // owned by the terrain
    Barracks* barracks = nullptr;
    bool beingDestroyed = false;
    bool loaded = false;
    bool gameEnded = false;
    // The saved catalogue ids of the local character's equipment slots 0-7,
    // restored by applyLoadedState for the character's equipment.
    std::array<int32_t, 8> loadedEquipmentIds{};
    // The hour a saved game stores in place of the clock's; -1 none.
    int32_t fixedHour = -1;
    // The time of day, 0 <= hour < 24; negative: take the target hour.
    float currentHour = 16.0f;
    // The hour the clock runs toward; negative stops the clock.
    int32_t targetHour = 16;
    float dayBrightness = 0.9f; // what the day and night cycle gives the ambient light (the terrain starts at 0.9)
    float zoom = 1.0f;  // the view's zoom: a scoped weapon's while it is raised, else 1
    // 0 clear sky, 1 overcast: dims the sun and its light.
    float overcast = 0.0f;
    // The day's fog colour, 0..255 a channel.
    float skyColor[3] = {158.0f, 198.0f, 227.0f};
    int32_t skyNumber = 0; // 1 to 4 once the build chose it
    float normalFieldOfView = 0.65f;
    float targetFieldOfView = 0.65f;
    // The third-person camera distances (the camera's placement uses them).
    float cameraDistance = 180.0f;
    float cameraDistanceLimit = 180.0f;
    float firstPersonThresholdBase = 75.0f;
    float thirdPersonDistance = 180.0f;
    // The looping ambient sound now playing ("underwater_loop.wav" or empty).
    std::string ambientLoop;
    // Levels and bot types announced by game action 4, by player.
    std::map<int32_t, int32_t> levelOverrides;
    std::map<int32_t, int32_t> botOverrides;
    Bot* mainBot = nullptr;   // the local player's main bot, owned by the terrain
    Bot* secondBot = nullptr; // the local player's second bot, owned by the terrain
    // Every player's bots by player number: [0] second, [1] main.
    std::map<int32_t, std::array<Bot*, 2>> playerBots;

    // The scene, children of the layer (null headless until built).
    SkyBox* skyBox = nullptr;
    Sprite* water = nullptr;
    SunEffect* sun = nullptr;
    Fill* sunDisc = nullptr;
    Fill* moonDisc = nullptr;

private:
    // Brings back the main bots lost since the last turn-clock step.
    void restoreLostBots();
    // Forgets every bot reference (the terrain takes its bots with it).
    void dropBots();
    // The build's steps.
    void createEffectManagers();
    void createCharacters();
    void createSky();
    void createWater();
    void createSunAndMoon();
    void createBarracks();
    void listenToGame(bool on);
    // Whether the barracks stands in the world (the build makes it unplaced).
    bool isBarracksPlaced() const;
    // Frees a barracks that was never placed (its blocks are its own until then).
    void dropUnplacedBarracks();
    // The saved world's half of applyLoadedState (EnvironmentLoadedState.cpp):
    // the phase to start, or -1 when the world could not be built.
    int32_t loadSavedWorld();
    // The clock's turn step and the day brightness it gives.
    void runDayClock(float seconds);
    // Listener of global event 15: one frame's camera and day step.
    void onFrameEnd(Event* event);
    std::vector<std::pair<int32_t, int32_t>> lostMainBots; // (type, player), in loss order
    bool listening = false;
    int32_t fogColor = 0;
    float fogNear = 0.0f;
    float fogFar = 0.0f;
    bool underwater = false;
    int32_t lastWholeHour = -1;
    int32_t lastWaterFrame = -1;
    float moonAlpha = 0.0f;
    float glare = 0.0f;
    float skyTurn = 0.0f;
    float waterClock = 0.0f;
    bool dayNightRuns = false; // set by the build: headless tools keep a still clock

public:
    // ---- camera, picking and placement ----
    // (EnvironmentPicking.cpp and EnvironmentActions.cpp.) Selection modes,
    // the HUD's tool in the game state: place on a face, remove, interact.
    static constexpr int32_t kSelectPlace = 13;
    static constexpr int32_t kSelectRemove = 14;
    static constexpr int32_t kSelectInteract = 15;

    // Global event 15: eases the camera distance, places the camera, then
    // the day and night of this frame.
    virtual void smoothCameraDistance(Event* event);
    virtual void placeCamera(float distance);
    // Picks what is under the point and highlights it; in the barracks
    // phase it queues the barracks preview instead.
    virtual void onWorldTap(float screenX, float screenY);
    virtual void clearSelection();
    // Queues what the selection mode means for the highlighted face, or
    // opens the object menu for it.
    virtual void actOnSelection();
    virtual void settleBarracks(bool random);
    // The covered-camera overlay.
    void update() override;
    // Every event is offered further (1).
    int32_t handleTouch(InputEvent* input) override;
    // Once per turn from the game update: a finished round ends the game.
    virtual void checkRoundOver();
    // Inside a block that stops the camera (neither passable, liquid nor
    // see-through) and not above its top.
    bool stopsCamera(const Vec3& point) const;
    bool hasPreviewCell() const;

    bool pressed = false;
    bool dragged = false;
    float lookFactor = 0.0f;
    float touchStartX = -1.0f, touchStartY = -1.0f;
    float touchLastX = -1.0f, touchLastY = -1.0f;
    // The highlighted block's cell, also the barracks preview in phase 4.
    std::array<int32_t, 3> highlightedCell{-1, -1, -1};
    int32_t highlightedFace = -1;
    int32_t selectedCharacter = -1;
    // Mouse buttons 0 and 1 as this layer saw them go down and up.
    bool mouseButtonsHeld[2] = {false, false};
    // The note on removing terrain is shown once in the running program.
    static bool terrainRemovalNoted;

private:
    void lookAround(const InputEvent& input, TerrainPlayerCharacter* local, float screenW, float screenH);
    void previewBarracks(const TurnActionRecord& action);
    void confirmBarracks(const TurnActionRecord& action);
    void applyPlayerChoices(const TurnActionRecord& action);
    void showPing(const TurnActionRecord& action);
    void markPlayerGone(const TurnActionRecord& action);
};

// The local player's current main bot, or null.
extern Bot* currentLocalBot;
