#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class EventDispatcher;

// One named control action: the keys and gamepad buttons bound to it.
struct InputAction {
    std::string name;
    int32_t key = -1;           // KeyCode, -1 none
    int32_t gamepadButton = -1; // GamepadButton, -1 none
    std::set<int32_t> extraKeys;
    std::set<int32_t> extraGamepadButtons;
    int32_t directionalKeys[4] = {-1, -1, -1, -1}; // up, down, left, right
    // Handed to every button bound to the action: show-icon, hide-when-bound
    // and binding-only.
    uint8_t flag1 = 1;
    uint8_t flag2 = 0;
    uint8_t flag3 = 0;
    uint8_t hasDirectional = 0;
    uint8_t remappable = 1;
};

// The registry of input actions by name, with the names in registration order.
std::map<std::string, InputAction>& inputActions();
std::vector<std::string>& inputActionNames();

// The action of that name; an empty slot is made when there is none.
InputAction& getInputAction(const std::string& name);
bool hasInputAction(const std::string& name);

// Raises event 1893 whenever bindings change.
EventDispatcher& inputMappingDispatcher();
constexpr int32_t kInputMappingChangedEvent = 1893;
