/*
 * Fills an options window with fixed rows in its constructor and plays a short scroll when it
 * opens. The constructor flag picks between the list of key mappings and the settings, and the
 * settings grow further when the application's next screen is the main menu. Rows are bound by
 * pointer to the player profile and the profile settings, so a change lands there without an apply
 * step.
 */
#include "game/windows/OptionsWindow.h"

#include "game/app/Application.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/GameWindowLook.h"
#include "game/windows/OptionsListKD.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/profile/InputActions.h"
#include "velmar/services/Device.h"
#include "velmar/services/ICloud.h"

namespace {

void addSpacer(OptionsListKD* list)
{
    list->addItem(new Fill(0, 20.0f, 10.0f, 0.0f), true);
}

}  // namespace

OptionsWindow::OptionsWindow(bool keyMappings) : keyMappingsOnly(keyMappings)
{
    className = "OptionsWindow";
    laidOut = true;
    modalType = kConfirmType;
    scaleOnDesktop = true;
    setupGameWindow(this, true, 384.0f, 256.0f);
    if (TextField* heading = getTitle())
        heading->alpha = 0.0f;

    auto* rows = new OptionsListKD(0, width - 40.0f, height);
    rows->setPartColorAlpha(kPartBackground, 0x000000, 0.0f, rows->width, rows->height);
    rows->spacing = 2.0f;
    rows->margin = 8.0f;
    // Centres the list. In a window 384 wide the list is 344 wide and starts at x = 20.
    rows->setPosition((width - rows->width) / 2.0f, (height - rows->height) / 2.0f, 0.0f);
    addChildAt(rows, 1);
    list = rows;

    if (keyMappingsOnly) {
        addSpacer(rows);
        for (const std::string& name : inputActionNames())
            rows->addInputMappingRow(name);
    } else {
        Application* application = getApplication();
        // Without an application the window falls back to the shorter in-game rows.
        const bool menu = application && application->getNextScreen() == ScreenMainMenu;
        PlayerProfile& profile = currentPlayerProfile();
        rows->addSectionHeader("Controls", 20.0f);
        // The nested window is built with true and so takes the other branch, which creates no
        // further window; the recursion ends after one level.
        if (keyboardAvailable)
            rows->addInputMappingsRow("Key Mappings", "EDIT", new OptionsWindow(true));
        if (menu && deviceClass != 2)
            rows->addToggleButtonRowFlag("Move Stick", "FIXED", "AUTO", &profile.autoPlaceMoveStick);
        // The menu allows sensitivities up to 2, the game up to 1. A 1.6 set in the menu lies
        // beyond the in-game slider, which leaves the stored value alone until it is moved.
        const float top = menu ? 2.0f : 1.0f;
        rows->addFloatSliderRow("Look Sensitivity", "", "", &profile.screenRotationSpeed, false, menu ? 0.2f : 0.1f,
                                top);
        rows->addFloatSliderRow("Shoot Sensitivity", "", "", &profile.shootRotationSpeed, false, 0.1f, top);
        rows->addToggleButtonRowFlag("Inverse X", "OFF", "ON", &profile.inverseX);
        rows->addToggleButtonRowFlag("Inverse Y", "OFF", "ON", &profile.inverseY);
        if (menu) {
            rows->addSectionHeader("Graphics", 20.0f);
            rows->addToggleRow("Graphics", "NORMAL", "HIGH", &profileSettings().graphicsQuality);
            rows->addSectionHeader("Sound", 20.0f);
            rows->addToggleRow("Sound", "OFF", "ON", &profileSettings().soundEnabled);
            rows->addToggleRow("Music", "OFF", "ON", &profileSettings().musicEnabled);
            rows->addToggleRow("iPod", "OFF", "ON", &profileSettings().iPodEnabled);
            rows->addSectionHeader("Data", 20.0f);
            const std::string title = currentCloud ? currentCloud->getTitle() : std::string("Cloud");
            rows->addUploadRow(title, "Save");
            rows->addDownloadRow(title, "Load");
        }
    }
    addSpacer(rows);
}

void OptionsWindow::opened()
{
    GameOptionsWindow::opened();
    if (list) {
        // Fetched again at each opening, so the list gets the application's current music.
        if (Application* application = getApplication())
            list->musicTrack = application->getMusic();
        // Jumps to 80 at once, then glides back to the top in 0.6 seconds.
        list->scrollToY(80.0f, 0.0f);
        list->scrollToY(0.0f, 0.6f);
    }
}

void OptionsWindow::openFinished()
{
    // Goes straight to Window, passing over GameOptionsWindow, unlike opened() and closed().
    Window::openFinished();
}

void OptionsWindow::closed()
{
    GameOptionsWindow::closed();
}
