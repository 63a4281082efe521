#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The game's named input actions with their default keys and pad buttons,
// registered in the input-action registry so that the HUD's buttons bound
// by name take them and a remap reaches them. Registering again keeps what
// is already bound.
void registerGameInputActions();
// The pad button an action of the game starts on; -1 for none.
int32_t defaultGamepadButton(const std::string& action);
// Puts every game action back on its default keys and buttons.
void resetGameInputActions();
