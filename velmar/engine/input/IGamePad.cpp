/*
 * Answers gamepad queries while no controller back end is present and keeps currentGamePad
 * pointing at a usable instance. The first module hook to be constructed installs the engine's
 * instance and registers a listener for global event 7, which fills the pointer again only if it
 * is null by then. The virtual methods are defaults for a back end to override; button state is
 * looked up in heldButtons, which nothing here fills.
 */
#include "velmar/engine/input/IGamePad.h"

#include "velmar/engine/core/GlobalEvents.h"

namespace {

const char* const buttonNames[kGamepadButtonCount] = {
    "A",       "B",       "X",     "Y",    "L1",     "L2",     "R1",     "R2",
    "D-Pad", "L-Stick", "R-Stick", "Pause", "D-Up", "D-Down", "D-Left", "D-Right",
};

// Counts the live hooks of all files that include the header. It is zero before any constructor
// runs, so the count holds whichever file is initialised first.
int moduleUsers = 0;

// Global event 7, right after the platform plug-ins exist: a back end may
// have installed itself; otherwise the engine's instance stays.
void installDefaultGamePad(Event*)
{
    IGamePad* instance = IGamePad::getInstance();
    if (currentGamePad == nullptr)
        currentGamePad = instance;
}

}  // namespace

IGamePad* currentGamePad = nullptr;

const char* getGamepadButtonName(GamepadButton code)
{
    if (code < 0 || code >= kGamepadButtonCount)
        return "";
    return buttonNames[code];
}

int32_t IGamePad::reserved2()
{
    return 0;
}

void IGamePad::reserved3() {}

bool IGamePad::isConnected(int32_t)
{
    return false;
}

int32_t IGamePad::reserved5()
{
    return 0;
}

bool IGamePad::isButtonDown(int32_t controller, GamepadButton button)
{
    // -1 joins the controllers: one of them holding the button is enough, and an empty map gives
    // false.
    if (controller == -1) {
        for (const auto& [index, held] : heldButtons) {
            if (held.count(button) != 0)
                return true;
        }
        return false;
    }
    // find, not operator[]: asking must not add the controller.
    auto entry = heldButtons.find(controller);
    return entry != heldButtons.end() && entry->second.count(button) != 0;
}

bool IGamePad::isStickCode(int32_t code)
{
    return code == kPadDPad || code == kPadLeftStick || code == kPadRightStick;
}

IGamePad* IGamePad::getInstance()
{
    static IGamePad instance;
    return &instance;
}

GamePadModuleHook::GamePadModuleHook()
{
    // Later hooks stop here, so they cannot overwrite a back end that has replaced the pointer
    // meanwhile.
    if (moduleUsers++ != 0)
        return;
    currentGamePad = IGamePad::getInstance();
    addGlobalEventListener(7, FunctorWrapper(&installDefaultGamePad));
}

GamePadModuleHook::~GamePadModuleHook()
{
    if (--moduleUsers != 0)
        return;
    removeGlobalEventListener(7, FunctorWrapper(&installDefaultGamePad));
}
