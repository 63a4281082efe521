/*
 * Carries one player's settings between the shared ProfileSettings fields and the data store.
 * Constructing a Profile binds named properties to those fields; load reads the stored string into
 * them and hands audio, cloud and graphics values on, and save writes them back as one string. The
 * free functions decide whose section is used: selectPlayer sets the player name first, because
 * load and save derive the section from it. Settings, current profile and player name exist once
 * per process, so loading another player overwrites the fields in place.
 */
#include "velmar/profile/Profile.h"

#include <cmath>

#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/AppIdentity.h"
#include "velmar/engine/core/EngineOptions.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/Time.h"
#include "velmar/engine/graphics/GraphicsOption.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/io/sound/SoundSettings.h"
#include "velmar/services/Device.h"
#include "velmar/services/IAnalytics.h"
#include "velmar/services/ICloud.h"
#include "velmar/services/IGameNetwork.h"

uint8_t clockJumpDetected = 0;

namespace {

constexpr char kLastPlayerKey[] = "lastPlayer";
constexpr char kDataKey[] = "data";
constexpr char kAppVersionKey[] = "appVersion";
constexpr int32_t kGlobalUpdateStart = 11;

// State shared by the free functions and the profiles. An empty playerName stands for the guest,
// and tickListening stays true once set, so replacing the profile does not register the tick a
// second time.
struct ProfileModule {
    Profile* current = nullptr;
    std::string playerName;
    bool tickListening = false;
};

ProfileModule& module()
{
    // Allocated once and not deleted, so a destructor that runs during exit can still reach it.
    static ProfileModule* state = new ProfileModule();
    return *state;
}

// The play time counts for the current profile. One listener for every
// profile: the loading replaces the profile while event 11 is being
// dispatched, and a dispatch still calls the listeners it began with.
void tickCurrentProfile(Event* event = nullptr)
{
    // There is no current profile while setCurrentPlayer swaps one for another; such a tick is
    // dropped.
    if (Profile* profile = module().current)
        profile->onPlayTimeTick(event);
}

void setBinding(InputAction& action, int32_t key, int32_t button, uint8_t flag1, uint8_t flag2, uint8_t flag3)
{
    action.key = key;
    action.gamepadButton = button;
    action.flag1 = flag1;
    action.flag2 = flag2;
    action.flag3 = flag3;
}

} // namespace

ProfileSettings& profileSettings()
{
    // Never destroyed: profiles bind their properties to these fields.
    static ProfileSettings* settings = new ProfileSettings();
    return *settings;
}

// ---- Profile ---------------------------------------------------------------

Profile::Profile()
{
    className = "Profile";
    ProfileSettings& s = profileSettings();
    bindStringProperty("playerId", &s.playerId, std::string(), true, false);
    bindIntProperty("handed", &s.handed, 1, true, false);
    bindIntProperty("musicEnabled", &s.musicEnabled, 1, true, false);
    bindIntProperty("soundEnabled", &s.soundEnabled, 1, true, false);
    bindFloatProperty("musicVolume", &s.musicVolume, 1.0f, true, false);
    bindFloatProperty("soundVolume", &s.soundVolume, 1.0f, true, false);
    bindIntProperty("vibrateEnabled", &s.vibrateEnabled, 1, true, false);
    // The device code in the name lets one player's data hold separate quality settings for
    // several device models.
    bindIntProperty(deviceKey("graphicsQuality"), &s.graphicsQuality, 1, true, false);
    bindIntProperty(deviceKey("shadowQuality"), &s.shadowQuality, 0, true, false);
    bindIntProperty(deviceKey("effectsQuality"), &s.effectsQuality, 1, true, false);
    bindStringProperty("reviewPromptShown", &s.reviewPromptShown, std::string(), true, false);
    bindIntProperty("iCloudAutomatic", &s.iCloudAutomatic, 0, true, false);
    bindFloatProperty("playTime", &s.playTime, 0.0f, true, false);
    // The default is the clock at construction, not zero, so a player without a stored value
    // starts counting from then.
    bindIntProperty("lastPurchaseTime", &s.lastPurchaseTime, static_cast<int32_t>(getTimeSeconds()), true, false);
    if (graphics) {
        for (const auto& [title, option] : graphics->getOptions()) {
            const std::string& key = option->getKey();
            // The [] creates the option's entry when it is missing. Its address stays valid as
            // further options are inserted, which the binding depends on.
            bindStringProperty(deviceKey("graphics." + key), &s.graphicsOptions[key], std::string(), true, false);
        }
    }
    // The first flag is false for these two because they are not stored; the properties above pass
    // true and go into the saved string.
    bindIntProperty("iPodEnabled", &s.iPodEnabled, 0, false, false);
    bindIntProperty("lastTimeChecked", &s.lastTimeChecked, 0, false, false);
    addStringProperty("name", module().playerName, true);

    if (!module().tickListening) {
        module().tickListening = true;
        addGlobalEventListener(kGlobalUpdateStart, FunctorWrapper(&tickCurrentProfile));
    }
    if (currentCloud) {
        // Remembers the cloud actually listened to, since currentCloud may name another service by
        // the time the destructor removes the listener.
        setObjectReference(&listenedCloud, currentCloud);
        currentCloud->addEventListener(ICloud::kDownloadAppliedEvent, FunctorWrapper(this, &Profile::onCloudDataLoaded));
    }
}

Profile::~Profile()
{
    // Only this profile's listeners: buttons bound to actions keep theirs.
    inputMappingDispatcher().removeListenersOfObject(this);
    if (listenedCloud)
        listenedCloud->removeListenersOfObject(this);
    // setCurrentPlayer clears the pointer before it deletes; this covers a current profile
    // destroyed in another way.
    if (module().current == this)
        module().current = nullptr;
}

std::string Profile::deviceKey(const std::string& key)
{
    // Device code 26 and key "shadowQuality" give "26.shadowQuality".
    return std::to_string(deviceCode) + "." + key;
}

InputAction* Profile::addInputAction(const std::string& name, int32_t key, int32_t button, uint8_t flag1,
                                     uint8_t flag2, uint8_t flag3)
{
    // A registered name takes the update path, so it is neither bound nor listed twice, and the
    // listeners hear of the change.
    if (hasInputAction(name)) {
        setInputAction(name, key, button, flag1, flag2, flag3);
        return &getInputAction(name);
    }
    InputAction& action = getInputAction(name);
    setBinding(action, key, button, flag1, flag2, flag3);
    // The codes passed in become the property defaults. Since the properties point into the
    // registry, loading a profile changes the action itself. The three flags have no property and
    // come from the caller alone.
    bindIntProperty("iaKeyboard." + name, &action.key, key, true, false);
    bindIntProperty("iaGamePad." + name, &action.gamepadButton, button, true, false);
    inputActionNames().push_back(name);
    return &action;
}

void Profile::setInputAction(const std::string& name, int32_t key, int32_t button, uint8_t flag1, uint8_t flag2,
                             uint8_t flag3)
{
    if (!hasInputAction(name))
        return;
    // The fields are written before the event goes out, so a listener that reads the registry sees
    // the new binding.
    setBinding(getInputAction(name), key, button, flag1, flag2, flag3);
    inputMappingDispatcher().dispatchEvent(kInputMappingChangedEvent);
}

void Profile::setDirectionalInput(const std::string& name, int32_t key0, int32_t key1, int32_t key2, int32_t key3)
{
    if (!hasInputAction(name))
        return;
    InputAction& action = getInputAction(name);
    action.hasDirectional = 1;
    const int32_t keys[4] = {key0, key1, key2, key3};
    // The index is part of the name: the "up" key of an action "move" is stored as
    // "iaKeyboardDirectional0.move".
    for (int i = 0; i < 4; ++i)
        bindIntProperty("iaKeyboardDirectional" + std::to_string(i) + "." + name, &action.directionalKeys[i], keys[i],
                        true, false);
}

std::string Profile::newPlayerId()
{
    return deviceIdentifier + std::to_string(getTimeSeconds());
}

void Profile::declareTutorial(int32_t tutorial)
{
    int32_t& seen = profileSettings().tutorials[tutorial];
    // Clears an entry that already exists too, which is how the reset functions make a seen
    // tutorial new again.
    seen = 0;
    bindIntProperty("tutorial" + std::to_string(tutorial), &seen, 0, true, false);
}

void Profile::resetTutorials(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        declareTutorial(i);
}

void Profile::resetTutorialRange(int32_t first, int32_t end)
{
    // The end is exclusive: 3 and 5 reset tutorials 3 and 4, and an end not above first resets
    // nothing.
    for (int32_t i = first; i < end; ++i)
        declareTutorial(i);
}

void Profile::resetTutorial(int32_t tutorial)
{
    declareTutorial(tutorial);
}

bool Profile::checkTutorial(int32_t tutorial, bool force)
{
    // This test comes before force is looked at, so force lifts the in-game refusal but does not
    // repeat a seen tutorial. A refusal during a game leaves the flag alone, and the tutorial can
    // still appear later.
    if (isTutorialSeen(tutorial))
        return false;
    if (!force && currentGameNetwork && currentGameNetwork->isInGame())
        return false;
    profileSettings().tutorials[tutorial] = 1;
    return true;
}

void Profile::save()
{
    // The guest's settings live in memory and are not written.
    if (module().playerName.empty())
        return;
    // The write below names no section, so the scope has to be the player's beforehand.
    selectPlayerSection();
    beginDataBatch();
    setDataString(kDataKey, saveProperties());
    endDataBatch();
    // Settings changed directly in the shared fields reach the sound system and vibration here, at
    // the latest when they are saved.
    applyAudioSettings(true);
}

void Profile::resetSettings(bool keepIPodEnabled)
{
    selectPlayerSection();
    // Read before reapplyProperties, which puts this field back to its default along with the
    // others.
    const int32_t iPodEnabled = profileSettings().iPodEnabled;
    reapplyProperties();
    if (keepIPodEnabled)
        setIntProperty("iPodEnabled", iPodEnabled);
    setStringProperty("playerId", newPlayerId());
}

bool Profile::load()
{
    // Defaults come first, so a property absent from the stored string does not keep the previous
    // player's value. This also leaves the scope on the player's section for the read below, and
    // the fresh playerId gives way to a stored one.
    resetSettings(true);
    const std::string data = getDataString(kDataKey);
    if (!data.empty())
        loadProperties(data);
    applyAudioSettings(true);
    applyCloudSettings();
    applyGraphicsOptions();
    return !data.empty();
}

void Profile::applyAudioSettings(bool withVolumes)
{
    const ProfileSettings& s = profileSettings();
    deviceVibrationEnabled = s.vibrateEnabled != 0;
    soundSettings.musicEnabled = s.musicEnabled != 0;
    soundSettings.soundEnabled = s.soundEnabled != 0;
    Button::soundsEnabled = s.soundEnabled != 0;
    if (!withVolumes)
        return;
    // Compared before the assignments, which would make both sides equal; the refresh then runs
    // just when a volume really differs.
    const bool volumesChanged = soundSettings.musicVolume != s.musicVolume || soundSettings.soundVolume != s.soundVolume;
    soundSettings.musicVolume = s.musicVolume;
    soundSettings.soundVolume = s.soundVolume;
    if (volumesChanged)
        refreshSoundVolumes();
}

void Profile::applyCloudSettings()
{
    if (!currentCloud)
        return;
    const bool automatic = profileSettings().iCloudAutomatic != 0;
    currentCloud->setAutoUpload(automatic);
    currentCloud->setAutoDownload(automatic);
}

void Profile::applyGraphicsOptions()
{
    if (!graphics)
        return;
    // Every option is handed over first and applyOptions runs once at the end.
    for (const auto& [key, value] : profileSettings().graphicsOptions)
        graphics->setOptionValue(key, value);
    graphics->applyOptions();
}

void Profile::applyGraphicsQuality()
{
    ProfileSettings& s = profileSettings();
    const int32_t quality = s.graphicsQuality;
    // The remembered value starts at -1, so the first call with 0 or 1 goes through and repeats
    // return early. A value other than 0 or 1 is remembered too, but changes neither the engine
    // option nor the lighting.
    if (quality == s.lastAppliedGraphicsQuality)
        return;
    s.lastAppliedGraphicsQuality = quality;
    if (quality == 1) {
        setEngineOption(1, false);
        if (graphics)
            graphics->setOptionValue("lighting", "1");
    } else if (quality == 0) {
        setEngineOption(1, true);
        if (graphics)
            graphics->setOptionValue("lighting", "0");
    }
    if (graphics)
        graphics->applyOptions();
}

void Profile::applyShadowQuality()
{
    if (!graphics)
        return;
    static constexpr float kStrengths[] = {0.2f, 0.3f, 0.5f};
    const int32_t quality = profileSettings().shadowQuality;
    if (quality == 0) {
        graphics->setShadowMode(0);
    } else if (quality >= 1 && quality <= 3) {
        // Levels 1, 2 and 3 give strengths 0.2, 0.3 and 0.5. Values outside 0 to 3 leave mode and
        // strength as they were.
        graphics->setShadowMode(1);
        graphics->shadowStrength = kStrengths[quality - 1];
    }
}

void Profile::onPlayTimeTick(Event*)
{
    if (velmarApplication && velmarApplication->isInBackground())
        return;
    ProfileSettings& s = profileSettings();
    const float old = s.playTime;
    s.playTime = old + frameSeconds;
    // Counts whole spans of 600 seconds and reports when the count rises. Going from 1199.9 to
    // 1200.1 seconds moves it from 1 to 2, which logs "20" minutes; the ticks after that stay
    // silent until 1800.
    const int64_t spans = static_cast<int64_t>(s.playTime / kPlayTimeReportSeconds);
    if (static_cast<int64_t>(old / kPlayTimeReportSeconds) < spans && currentAnalytics)
        currentAnalytics->logEventWithParameters("Total Play Time", "Minutes", std::to_string(spans * 10));

    const int32_t now = static_cast<int32_t>(getTimeSeconds());
    // Zero means no tick has been seen yet, so the first one compares the clock with itself and
    // cannot count as a jump.
    if (s.lastTimeChecked == 0)
        s.lastTimeChecked = now;
    // Widened to 64 bits so that adding the limit cannot overflow. After a tick at 1000, a clock
    // of 4610 sets the flag and 4609 does not.
    if (static_cast<int64_t>(now) >= static_cast<int64_t>(s.lastTimeChecked) + kClockJumpSeconds) {
        clockJumpDetected = 1;
        if (currentAnalytics)
            currentAnalytics->logEvent("Clock Cheat");
    }
    s.lastTimeChecked = now;
}

void Profile::onCloudDataLoaded(Event*)
{
    // With the name still set, selectPlayer would take the player as already selected and skip
    // reading the downloaded data.
    module().playerName.clear();
    loadLastPlayer();
}

// ---- the module's free functions ---------------------------------------------

Profile* getCurrentPlayer()
{
    return module().current;
}

const std::string& getCurrentPlayerName()
{
    return module().playerName;
}

void setCurrentPlayer(Profile* profile)
{
    ProfileModule& m = module();
    if (m.current != profile) {
        Profile* old = m.current;
        // Cleared before the delete, so code that runs during the destruction finds no current
        // profile instead of a half-destroyed one. Passing the profile already installed deletes
        // nothing but still reloads it.
        m.current = nullptr;
        delete old;
        m.current = profile;
    }
    // A new profile holds defaults: the selected player is read again, not
    // kept as "already selected" (its next save would store the defaults).
    m.playerName.clear();
    loadLastPlayer();
}

void loadLastPlayer()
{
    const std::string name = getDataString(kLastPlayerKey, PlayerSection);
    ProfileModule& m = module();
    // With both names empty selectPlayer would return at once without loading, so the guest is
    // loaded directly below, as is the case when the stored name is refused. An empty stored name
    // with a player still selected does go through, and selects the guest.
    if ((!name.empty() || !m.playerName.empty()) && selectPlayer(name))
        return;
    if (m.current)
        m.current->load();
}

bool isValidPlayerName(const std::string& name)
{
    if (name.size() > kMaxPlayerNameLength || name == "allNames" || name.find("::") != std::string::npos ||
        name.find('.') != std::string::npos)
        return false;
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 names, are not negative and refused
    // as control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

bool selectPlayer(const std::string& name)
{
    ProfileModule& m = module();
    // Nothing is reloaded here; a caller that needs a fresh read clears playerName first, as
    // loading from the cloud does.
    if (name == m.playerName)
        return true;
    if (!isValidPlayerName(name)) {
        // The name is not echoed: it may hold control characters.
        logError(__FILE__, __func__, __LINE__, "player name refused (%zu bytes): it would alias other data keys",
                 name.size());
        return false;
    }
    m.playerName = name;
    if (m.current)
        m.current->setStringProperty("name", name);

    beginDataBatch();
    setDataString(kLastPlayerKey, name, PlayerSection);
    // This section is what listPlayers returns, so the guest is left out and a known name is not
    // written again.
    if (!name.empty() && !getDataBool(name, PlayerNamesSection))
        setDataBool(name, true, PlayerNamesSection);
    // A player without stored data keeps the defaults that load has just set, and the save stores
    // them as the first record. For the guest that save writes nothing.
    if (!m.current || !m.current->load())
        saveCurrentPlayer();
    setDataString(kAppVersionKey, applicationVersion, DeviceSection);
    endDataBatch();
    return true;
}

void deletePlayer(const std::string& name)
{
    // The empty name would stand for the current player's section.
    if (name.empty() || !isValidPlayerName(name)) {
        logError(__FILE__, __func__, __LINE__, "player name refused (%zu bytes): nothing deleted", name.size());
        return;
    }
    // The removals work on the current scope, so the caller's scope is kept here and put back at
    // the end.
    const std::string section = getDataScope();
    beginDataBatch();
    setDataScope(PlayerNamesSection);
    removeData(name);
    // Otherwise the next loadLastPlayer would select the deleted name and create the player again.
    if (getDataString(kLastPlayerKey, PlayerSection) == name) {
        setDataScope(PlayerSection);
        removeData(kLastPlayerKey);
    }
    ProfileModule& m = module();
    if (m.playerName == name) {
        // With no name selected save returns early, so the settings still in memory are not
        // written back under the deleted player.
        m.playerName.clear();
        if (m.current)
            m.current->setStringProperty("name", std::string());
    }
    removeDataKeys(playerSectionName(name));
    setDataScope(section);
    endDataBatch();
}

std::vector<std::string> listPlayers()
{
    return getDataKeys(PlayerNamesSection);
}

std::string playerSectionName(const std::string& name)
{
    const std::string& player = name.empty() ? module().playerName : name;
    if (player.empty())
        return EmptyPlayerSection;
    return std::string(PlayerSection) + "." + player;
}

void selectPlayerSection()
{
    setDataScope(playerSectionName(std::string()));
}

void saveCurrentPlayer()
{
    Profile* profile = module().current;
    if (!profile)
        return;
    profile->save();
    // Uploading comes after the save so that it can carry the data just written.
    if (profileSettings().iCloudAutomatic != 0 && currentCloud && currentCloud->isSupported())
        currentCloud->upload();
}

bool isTutorialSeen(int32_t tutorial)
{
    const auto& tutorials = profileSettings().tutorials;
    // A lookup that inserts nothing: an undeclared tutorial simply counts as not seen.
    auto entry = tutorials.find(tutorial);
    return entry != tutorials.end() && entry->second != 0;
}

void markTutorialSeen(int32_t tutorial)
{
    auto& tutorials = profileSettings().tutorials;
    auto entry = tutorials.find(tutorial);
    if (entry != tutorials.end())
        entry->second = 1;
}

bool showTutorialOnce(int32_t tutorial, bool force)
{
    Profile* profile = module().current;
    return profile && profile->checkTutorial(tutorial, force);
}

void setGraphicsOption(const std::string& key, const std::string& value)
{
    // Kept even when there are no graphics yet, for applyGraphicsOptions to hand over later. That
    // method also calls applyOptions, which this function leaves out.
    profileSettings().graphicsOptions[key] = value;
    if (graphics)
        graphics->setOptionValue(key, value);
}

void notifyInputMappingChanged()
{
    // For code that has written an action's fields directly; setInputAction raises the event by
    // itself.
    inputMappingDispatcher().dispatchEvent(kInputMappingChangedEvent);
}
