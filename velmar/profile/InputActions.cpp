/*
 * Keeps one process-wide registry of input actions, a separate list of names and the dispatcher
 * that announces binding changes. Each is a function-local static, so it exists whenever another
 * file's static initialiser first asks for it.
 */
#include "velmar/profile/InputActions.h"

#include "velmar/engine/core/EventDispatcher.h"

std::map<std::string, InputAction>& inputActions()
{
    static std::map<std::string, InputAction> registry;
    return registry;
}

std::vector<std::string>& inputActionNames()
{
    static std::vector<std::string> names;
    return names;
}

InputAction& getInputAction(const std::string& name)
{
    // An existing entry is left as it is. Map nodes do not move, so properties can stay bound to
    // an action's fields.
    auto [slot, inserted] = inputActions().try_emplace(name);
    if (inserted)
        slot->second.name = name;
    return slot->second;
}

bool hasInputAction(const std::string& name)
{
    return inputActions().count(name) != 0;
}

EventDispatcher& inputMappingDispatcher()
{
    // Made on first use: buttons may ask during static start-up.
    static EventDispatcher* dispatcher = new EventDispatcher();
    return *dispatcher;
}
