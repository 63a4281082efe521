/*
 * Stores a PlayerProfile as text values in a section named after the player, and reads it back.
 * Writing happens through the save hook once installProfileStore has set it; reading starts at
 * loadCurrentPlayer, which selects the player, fills the profile, then passes the result to the
 * sound settings and the catalogue. Reading is tolerant: a missing or malformed value leaves the
 * profile's present one in place. Input bindings are the exception to the flow, as they move
 * directly between the store and the live input actions.
 */
#include "game/progress/ProfileStore.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "game/items/BuildableObjectCatalogue.h"
#include "game/progress/PlayerProgress.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/sound/SoundSettings.h"
#include "velmar/profile/InputActions.h"

namespace {

constexpr char kLastPlayerKey[] = "lastPlayer";
constexpr char kStoredKey[] = "stored";
// One key per action: key, pad button and the four directional keys.
constexpr char kBindingPrefix[] = "input.";

std::string sectionOf(const std::string& name)
{
    return std::string(PlayerSection) + "." + name;
}

// Accepts a number only if the whole text is used, so "12x" is refused. out is written on success
// alone.
bool parseInt(const std::string& text, int32_t& out)
{
    if (text.empty())
        return false;
    // strtol sets errno on overflow but doesn't clear it on success, so an old error would
    // otherwise look like a new one.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Where long has 64 bits, 3000000000 parses without an error, so the 32-bit range needs its
    // own test.
    if (errno != 0 || end == text.c_str() || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

bool parseFloat(const std::string& text, float& out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    // A NaN or an infinity would reach the sliders and the camera.
    if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

// Empty text gives no parts, and "1,2," gives two because getline reports nothing after a final
// separator. An empty part in the middle is kept.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// Each reader leaves the field alone when the stored text is missing or bad.
struct Reader {
    // A reference, not a copy: the section string must outlive the Reader.
    const std::string& section;
    void integer(const char* key, int32_t& field) const
    {
        int32_t value = 0;
        if (parseInt(getDataString(key, section), value))
            field = value;
    }
    void flag(const char* key, bool& field) const
    {
        int32_t value = 0;
        // Only 0 and 1 count as a switch; a stored 2 is treated as damage and the field keeps its
        // value.
        if (parseInt(getDataString(key, section), value) && (value == 0 || value == 1))
            field = value != 0;
    }
    void real(const char* key, float& field) const
    {
        float value = 0.0f;
        if (parseFloat(getDataString(key, section), value))
            field = value;
    }
};

void writeInt(const char* key, int32_t value, const std::string& section)
{
    setDataString(key, std::to_string(value), section);
}

void writeFloat(const char* key, float value, const std::string& section)
{
    std::ostringstream text;
    // Nine significant digits are enough to restore any float exactly: 0.4f is written as
    // 0.400000006.
    text.precision(9);
    text << value;
    setDataString(key, text.str(), section);
}

// The order of the parts is fixed, because readBinding takes them by position: key 5, button 2 and
// directions 27, 23, 5, 8 give "5,2,27,23,5,8".
std::string bindingText(const InputAction& action)
{
    std::ostringstream text;
    text << action.key << ',' << action.gamepadButton;
    for (int32_t key : action.directionalKeys)
        text << ',' << key;
    return text.str();
}

// All or nothing: the six values are parsed into a local array first, so bad text can't leave an
// action with half of a new binding.
void readBinding(const std::string& text, InputAction& action)
{
    const std::vector<std::string> parts = split(text, ',');
    if (parts.size() != 6)
        return;
    int32_t values[6] = {};
    // -1 is the lowest value let through; anything below it rejects the whole binding.
    for (size_t i = 0; i < 6; ++i)
        if (!parseInt(parts[i], values[i]) || values[i] < -1)
            return;
    action.key = values[0];
    action.gamepadButton = values[1];
    for (size_t i = 0; i < 4; ++i)
        action.directionalKeys[i] = values[i + 2];
}

// Crafted entries as the profile keeps them: "numObjects", then per entry i
// "object<i>.type", ".unlocked", ".numModSlots", ".numMods" and ".mod<k>.type".
constexpr int32_t kMostCraftedObjects = BuildableObjectCatalogue::kTableSize;
// Limits how long a damaged count can keep the reader busy; an entry claiming more is left out
// whole.
constexpr int32_t kMostModsPerObject = 64;

std::string objectKey(size_t i, const std::string& field)
{
    return "object" + std::to_string(i) + "." + field;
}

// Entry numbers are positions in the vector, and the count tells the reader where to stop, so keys
// left from a longer list are not read.
void writeCraftedObjects(const std::vector<CraftedObjectState>& objects, const std::string& section)
{
    for (size_t i = 0; i < objects.size(); ++i) {
        const CraftedObjectState& object = objects[i];
        writeInt(objectKey(i, "type").c_str(), object.id, section);
        writeInt(objectKey(i, "unlocked").c_str(), object.unlocked ? 1 : 0, section);
        writeInt(objectKey(i, "numModSlots").c_str(), object.modSlots, section);
        writeInt(objectKey(i, "numMods").c_str(), static_cast<int32_t>(object.mods.size()), section);
        for (size_t k = 0; k < object.mods.size(); ++k)
            writeInt(objectKey(i, "mod" + std::to_string(k) + ".type").c_str(), object.mods[k], section);
    }
    writeInt("numObjects", static_cast<int32_t>(objects.size()), section);
}

// Without a readable count the profile keeps what it holds; an entry whose
// id or counts can't be read is left out with an error line.
void readCraftedObjects(std::vector<CraftedObjectState>& objects, const std::string& section)
{
    int32_t count = 0;
    if (!parseInt(getDataString("numObjects", section), count))
        return;
    // Checked before the loop, so a damaged count can't cause a long run of failed reads. The
    // profile keeps its present list.
    if (count < 0 || count > kMostCraftedObjects) {
        logError(__FILE__, __func__, __LINE__, "stored crafted objects: count %d out of range, none read", count);
        return;
    }
    // Entries collect in a separate list that replaces the profile's only at the end. A readable
    // count of 0 therefore empties the profile's list, unlike a missing count.
    std::vector<CraftedObjectState> read;
    for (int32_t i = 0; i < count; ++i) {
        const size_t at = static_cast<size_t>(i);
        CraftedObjectState object;
        int32_t unlocked = 1;
        int32_t mods = 0;
        if (!parseInt(getDataString(objectKey(at, "type"), section), object.id) ||
            !parseInt(getDataString(objectKey(at, "unlocked"), section), unlocked) ||
            !parseInt(getDataString(objectKey(at, "numModSlots"), section), object.modSlots) ||
            !parseInt(getDataString(objectKey(at, "numMods"), section), mods) || mods < 0 ||
            mods > kMostModsPerObject) {
            logError(__FILE__, __func__, __LINE__, "stored crafted object %d can't be read: left out", i);
            continue;
        }
        object.unlocked = unlocked != 0;
        for (int32_t k = 0; k < mods; ++k) {
            int32_t modId = 0;
            // An unreadable modification is skipped and the rest close up: if the second of three
            // is bad, the object gets the first and third.
            if (parseInt(getDataString(objectKey(at, "mod" + std::to_string(k) + ".type"), section), modId))
                object.mods.push_back(modId);
            else
                logError(__FILE__, __func__, __LINE__, "stored crafted object %d: mod %d can't be read", i, k);
        }
        read.push_back(std::move(object));
    }
    objects = std::move(read);
}

// The sound engine follows the profile's switches and volumes.
void applySoundSettings(const PlayerProfile& profile)
{
    soundSettings.soundEnabled = profile.soundEnabled != 0;
    soundSettings.musicEnabled = profile.musicEnabled != 0;
    soundSettings.soundVolume = profile.soundVolume;
    soundSettings.musicVolume = profile.musicVolume;
}

}  // namespace

void writeProfile(const PlayerProfile& profile)
{
    // The name forms the section, so a profile without one has nowhere to go and is not stored.
    if (profile.name.empty())
        return;
    const std::string section = sectionOf(profile.name);
    beginDataBatch();
    // readProfile looks for this marker to tell a stored player from a section that was never
    // written.
    setDataString(kStoredKey, "1", section);
    writeInt("characterLevel", profile.characterLevel, section);
    writeInt("experience", profile.experience, section);
    for (int32_t i = 0; i < 3; ++i)
        writeInt(("color" + std::to_string(i)).c_str(), profile.colors[i], section);
    // Written strictly as 0 or 1, since the flag reader accepts nothing else.
    writeInt("firstPerson", profile.firstPerson ? 1 : 0, section);
    writeFloat("screenRotationSpeed", profile.screenRotationSpeed, section);
    writeFloat("shootRotationSpeed", profile.shootRotationSpeed, section);
    writeInt("inverseX", profile.inverseX ? 1 : 0, section);
    writeInt("inverseY", profile.inverseY ? 1 : 0, section);
    writeInt("autoPlaceMoveStick", profile.autoPlaceMoveStick ? 1 : 0, section);
    writeInt("soundEnabled", profile.soundEnabled, section);
    writeInt("musicEnabled", profile.musicEnabled, section);
    writeInt("vibrateEnabled", profile.vibrateEnabled, section);
    writeFloat("soundVolume", profile.soundVolume, section);
    writeFloat("musicVolume", profile.musicVolume, section);
    writeInt("graphicsQuality", profile.graphicsQuality, section);
    writeInt("shadowQuality", profile.shadowQuality, section);
    writeInt("iCloudAutomatic", profile.iCloudAutomatic, section);
    writeInt("iPodEnabled", profile.iPodEnabled, section);
    // Only tutorials marked as shown are listed: 3 and 7 shown with 5 not shown gives "3,7".
    std::string seen;
    for (const auto& [tutorial, shown] : profile.tutorialsSeen)
        if (shown)
            seen += (seen.empty() ? "" : ",") + std::to_string(tutorial);
    setDataString("tutorialsSeen", seen, section);
    for (const auto& [key, value] : profile.graphicsOptions)
        setDataString("graphics." + key, value, section);
    // The bindings come from the live input actions, not from the profile passed in.
    for (const std::string& name : inputActionNames())
        if (hasInputAction(name))
            setDataString(kBindingPrefix + name, bindingText(getInputAction(name)), section);
    writeCraftedObjects(profile.craftedObjects, section);
    // Kept in the device section, so it can be read before any player is selected.
    setDataString(kLastPlayerKey, profile.name, DeviceSection);
    endDataBatch();
}

// Lays stored values over the profile it is given, which should hold the wanted defaults
// beforehand. Returns false, changing nothing, when there is no name or no stored marker.
bool readProfile(PlayerProfile& profile)
{
    if (profile.name.empty())
        return false;
    const std::string section = sectionOf(profile.name);
    if (!hasData(kStoredKey, section))
        return false;
    const Reader read{section};
    read.integer("characterLevel", profile.characterLevel);
    read.integer("experience", profile.experience);
    for (int32_t i = 0; i < 3; ++i)
        read.integer(("color" + std::to_string(i)).c_str(), profile.colors[i]);
    read.flag("firstPerson", profile.firstPerson);
    read.real("screenRotationSpeed", profile.screenRotationSpeed);
    read.real("shootRotationSpeed", profile.shootRotationSpeed);
    read.flag("inverseX", profile.inverseX);
    read.flag("inverseY", profile.inverseY);
    read.flag("autoPlaceMoveStick", profile.autoPlaceMoveStick);
    read.integer("soundEnabled", profile.soundEnabled);
    read.integer("musicEnabled", profile.musicEnabled);
    read.integer("vibrateEnabled", profile.vibrateEnabled);
    read.real("soundVolume", profile.soundVolume);
    read.real("musicVolume", profile.musicVolume);
    read.integer("graphicsQuality", profile.graphicsQuality);
    read.integer("shadowQuality", profile.shadowQuality);
    read.integer("iCloudAutomatic", profile.iCloudAutomatic);
    read.integer("iPodEnabled", profile.iPodEnabled);
    // Entries are only ever set to true, so tutorials already marked in the profile stay marked.
    // Parts that aren't numbers are skipped.
    for (const std::string& part : split(getDataString("tutorialsSeen", section), ',')) {
        int32_t tutorial = 0;
        if (parseInt(part, tutorial))
            profile.tutorialsSeen[tutorial] = true;
    }
    const std::string graphicsPrefix = "graphics.";
    // The prefix is cut off again, so a key "graphics.x" returns to the map as "x", matching what
    // writeProfile added.
    for (const std::string& key : getDataKeys(section, graphicsPrefix))
        profile.graphicsOptions[key.substr(graphicsPrefix.size())] = getDataString(key, section);
    // Goes through the actions that exist now, so a stored binding for an unknown action is
    // ignored. The text is read straight into the live action.
    for (const std::string& name : inputActionNames())
        if (hasInputAction(name) && hasData(kBindingPrefix + name, section))
            readBinding(getDataString(kBindingPrefix + name, section), getInputAction(name));
    readCraftedObjects(profile.craftedObjects, section);
    return true;
}

// Until this has run, saving a player doesn't reach writeProfile through the hook.
void installProfileStore()
{
    setPlayerSaveHook([](const PlayerProfile& profile) { writeProfile(profile); });
}

void loadCurrentPlayer(const std::string& name)
{
    // Selection comes first because readProfile takes the section from the profile's name. Its
    // result isn't needed: with nothing stored, the profile stays as selection left it.
    selectPlayer(name);
    readProfile(currentPlayerProfile());
    applySoundSettings(currentPlayerProfile());
    // The local catalogue anew, with this player's crafts on it.
    if (!BuildableObjectCatalogue::get().getLocalTable().empty()) {
        createBuildableObjects(0);
        applyCraftedObjects();
    }
}

std::string getLastPlayerName()
{
    return getDataString(kLastPlayerKey, DeviceSection);
}
