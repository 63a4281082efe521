#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "velmar/engine/core/Object.h"
#include "velmar/profile/InputActions.h"

class Event;

class ICloud;

// The profile's setting variables. The current profile's properties are
// bound to these fields, so the rest of the program reads them directly;
// selecting another player reloads them from that player's section.
struct ProfileSettings {
    std::string playerId;
    int32_t handed = 1;
    int32_t musicEnabled = 1;
    int32_t soundEnabled = 1;
    float musicVolume = 1.0f;
    float soundVolume = 1.0f;
    int32_t vibrateEnabled = 1;
    // Stored per device model (the property names begin with the device code).
    int32_t graphicsQuality = 1;
    int32_t shadowQuality = 0;
    int32_t effectsQuality = 1;
    std::string reviewPromptShown;
    int32_t iCloudAutomatic = 0;
    // Seconds played in the foreground.
    float playTime = 0.0f;
    int32_t lastPurchaseTime = 0;
    // Not stored; kept across Profile::load.
    int32_t iPodEnabled = 0;
    // Wall-clock seconds of the last play-time tick; not stored.
    int32_t lastTimeChecked = 0;

    // Graphics option key -> chosen value (one stored property per option).
    std::map<std::string, std::string> graphicsOptions;
    // Tutorial number -> seen flag (0 or 1).
    std::map<int32_t, int32_t> tutorials;
    // The graphics quality applyGraphicsQuality last handed on; -1 none yet.
    int32_t lastAppliedGraphicsQuality = -1;
};

ProfileSettings& profileSettings();

// Set once a wall-clock jump of an hour or more was seen between two ticks.
extern uint8_t clockJumpDetected;

// The record of one player's settings: an Object whose persistent bound
// properties are serialised into the key "data" of the player's section.
class Profile : public Object {
public:
    Profile();
    ~Profile() override;

    // An existing name is updated through setInputAction and keeps its properties.
    virtual InputAction* addInputAction(const std::string& name, int32_t key, int32_t button, uint8_t flag1,
                                        uint8_t flag2, uint8_t flag3);
    // Unregistered names do nothing.
    virtual void setInputAction(const std::string& name, int32_t key, int32_t button, uint8_t flag1, uint8_t flag2,
                                uint8_t flag3);
    virtual void setDirectionalInput(const std::string& name, int32_t key0, int32_t key1, int32_t key2, int32_t key3);
    virtual void resetTutorials(int32_t count);
    virtual void resetTutorialRange(int32_t first, int32_t end);
    virtual void resetTutorial(int32_t tutorial);
    // True (and marked seen) the first time; false once seen, and during a
    // multiplayer game unless forced.
    virtual bool checkTutorial(int32_t tutorial, bool force);
    virtual void save();
    // True when stored data was found.
    virtual bool load();
    virtual void applyGraphicsOptions();
    virtual void applyGraphicsQuality();
    virtual void applyShadowQuality();

    // Global event 11: play time and the wall-clock check.
    void onPlayTimeTick(Event* event = nullptr);
    // Cloud event 1: downloaded data replaces the settings in memory.
    void onCloudDataLoaded(Event* event = nullptr);

    static constexpr int32_t kPlayTimeReportSeconds = 600;
    static constexpr int32_t kClockJumpSeconds = 3610;

protected:
    // The property name of a per-device setting: the device code, ".", key.
    static std::string deviceKey(const std::string& key);
    // The sound settings, vibration and button sounds follow the profile.
    void applyAudioSettings(bool withVolumes);
    // Hands "iCloudAutomatic" to the cloud service.
    void applyCloudSettings();
    // The device identifier and the seconds since the epoch.
    static std::string newPlayerId();
    // Selects the player's section and puts every property back to its
    // default, with a new "playerId"; "iPodEnabled" survives when asked.
    void resetSettings(bool keepIPodEnabled);
    // The tutorial flag's entry and its bound persistent property.
    void declareTutorial(int32_t tutorial);

private:
    // The cloud whose event 1 this profile listens to; nulled when it dies.
    ICloud* listenedCloud = nullptr;
};

// The current profile (owned); null until the application installs one.
Profile* getCurrentPlayer();
// The selected player's name; empty = none (the guest).
const std::string& getCurrentPlayerName();

// Destroys the current profile, installs this one and restores the last player.
void setCurrentPlayer(Profile* profile);
void loadLastPlayer();
// Names that would alias other sections or keys are refused (false, with an
// error line): "allNames", names with "::" or ".", control characters, or
// longer than kMaxPlayerNameLength bytes. The empty name selects the guest.
bool isValidPlayerName(const std::string& name);
constexpr size_t kMaxPlayerNameLength = 64;
bool selectPlayer(const std::string& name);
void deletePlayer(const std::string& name);
std::vector<std::string> listPlayers();
// Empty name: the current player's section ("Velmar.EmptyPlayer" without one).
std::string playerSectionName(const std::string& name);
void selectPlayerSection();
// Saves the current profile, then uploads it when automatic cloud sync is on.
void saveCurrentPlayer();
bool isTutorialSeen(int32_t tutorial);
// Only a declared tutorial is marked.
void markTutorialSeen(int32_t tutorial);
// checkTutorial on the current profile; false without one.
bool showTutorialOnce(int32_t tutorial, bool force);
void setGraphicsOption(const std::string& key, const std::string& value);
void notifyInputMappingChanged();
