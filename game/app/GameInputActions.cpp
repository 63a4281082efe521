/*
 * Holds one table of default bindings and walks it, plus the numbered slots, for both registering
 * and resetting. Registration fills in just the actions whose names are not yet listed, while a
 * reset first overwrites the existing ones and then registers, so that missing actions are added
 * too. The two share one visitor loop, which keeps their sets of actions identical.
 */
#include "game/app/GameInputActions.h"

#include <algorithm>

#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/profile/InputActions.h"

namespace {

struct ActionDefault {
    const char* name;
    int32_t key;
    int32_t button;
    int32_t directions[4];  // up, down, left, right; -1 for a single-key action
};

// Passed for the slot actions, which have a single key and no directions.
constexpr int32_t kNone[4] = {-1, -1, -1, -1};

// The names the HUD binds its controls to, in the order the mappings list them.
const ActionDefault kDefaults[] = {
    {"Move", -1, kPadLeftStick, {kKeyA + ('W' - 'A'), kKeyA + ('S' - 'A'), kKeyA, kKeyA + ('D' - 'A')}},
    {"Look", kKeyShift, -1, {-1, -1, -1, -1}},
    {"Pause", kKeyEscape, kPadPause, {-1, -1, -1, -1}},
    {"View", kKeyA + ('V' - 'A'), kPadRightStick, {-1, -1, -1, -1}},
    {"Message", kKeyA + ('T' - 'A'), -1, {-1, -1, -1, -1}},
    {"Bot Menu", kKeyA + ('B' - 'A'), kPadL2, {-1, -1, -1, -1}},
    {"Fly/Land", kKeySpace, kPadA, {-1, -1, -1, -1}},
    {"Start Wave", kKeyEnter, kPadY, {-1, -1, -1, -1}},
    {"Day/Night", kKeyA + ('N' - 'A'), kPadR2, {-1, -1, -1, -1}},
    {"Remove Block", kKeyA + ('Q' - 'A'), kPadR1, {-1, -1, -1, -1}},
    {"Select Block", kKeyA + ('E' - 'A'), kPadL1, {-1, -1, -1, -1}},
    {"Reload", kKeyA + ('R' - 'A'), kPadX, {-1, -1, -1, -1}},
};

constexpr int32_t kSlotActions = 8;

// Overwrites the whole binding, so any remap held by the action is lost; callers decide beforehand
// whether that is wanted.
void applyDefault(InputAction& action, int32_t key, int32_t button, const int32_t* directions)
{
    action.key = key;
    action.gamepadButton = button;
    // Only the first direction is tested, so a table row must give all four keys or leave all four
    // at -1.
    action.hasDirectional = directions[0] != -1 ? 1 : 0;
    std::copy(directions, directions + 4, action.directionalKeys);
    action.remappable = 1;
}

template <typename Visit>
void forEachDefault(Visit visit)
{
    for (const ActionDefault& entry : kDefaults)
        visit(std::string(entry.name), entry.key, entry.button, entry.directions);
    // The slots count from 1 to match the digit keys: "Slot 3" gets kKey0 + 3 and no pad button.
    for (int32_t slot = 1; slot <= kSlotActions; ++slot)
        visit("Slot " + std::to_string(slot), kKey0 + slot, -1, kNone);
}

}  // namespace

void registerGameInputActions()
{
    forEachDefault([](const std::string& name, int32_t key, int32_t button, const int32_t* directions) {
        // A listed action keeps its bindings; a slot made by a lookup alone takes the defaults.
        std::vector<std::string>& names = inputActionNames();
        if (std::find(names.begin(), names.end(), name) != names.end())
            return;
        applyDefault(getInputAction(name), key, button, directions);
        names.push_back(name);
    });
}

int32_t defaultGamepadButton(const std::string& action)
{
    // Slot actions are not in this table, so they give -1 just as an unknown name does.
    for (const ActionDefault& entry : kDefaults)
        if (action == entry.name)
            return entry.button;
    return -1;
}

void resetGameInputActions()
{
    forEachDefault([](const std::string& name, int32_t key, int32_t button, const int32_t* directions) {
        // Actions not in the registry are left to the registration below, which gives them the
        // same defaults and lists their names.
        if (hasInputAction(name))
            applyDefault(getInputAction(name), key, button, directions);
    });
    registerGameInputActions();
    // Sent once, after every binding is in place, so listeners never read a half-reset set.
    inputMappingDispatcher().dispatchEvent(kInputMappingChangedEvent);
}
