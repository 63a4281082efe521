#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/scene/Layer2D.h"

class Button;
class GamePlayersWindow;
class LabelButton;
class Profile;
class Sprite;
class TextField;
class Window;

// The engine-level menu: a greeting for the current profile, Play / Options /
// Profiles buttons, three link buttons, the profile chooser and the
// confirmation that a link leaves the application.
class GameMainMenu : public Layer2D {
public:
    static constexpr const char* kLinkAlertKey = "socialMedia";
    static constexpr const char* kLinkAlertText = "This will close the app. Do you want to continue?";
    // Link kinds.
    static constexpr int32_t kFirstSocialPage = 0;
    static constexpr int32_t kSecondSocialPage = 1;
    static constexpr int32_t kMakerStorePage = 2;

    GameMainMenu();
    ~GameMainMenu() override;

    void buildContent() override;

    virtual void onShown(Event* event = nullptr);
    virtual void openOptions(Event* event = nullptr);
    virtual void openProfiles(Event* event = nullptr);
    virtual void setGreeting(const std::string& name);
    virtual void onLinkClicked(Event* event = nullptr);
    virtual void openChosenLink(Event* event = nullptr);

    // "Hello <name>!", "Guest" for an empty name.
    static std::string greetingFor(const std::string& name);
    // Opens the page of a link kind; false for a kind that has no page.
    static bool openLinkOfKind(int32_t kind);

    int32_t getChosenLink() const { return chosenLink; }
    TextField* getGreetingField() const { return greeting; }
    // The profile chooser once the menu made it (at its first opening), else null.
    GamePlayersWindow* getProfilesWindow() const { return profilesWindow; }

protected:
    // The current profile's "name" property listener.
    void onProfileNameChanged(const std::string& name);

    Sprite* background = nullptr;
    TextField* greeting = nullptr;
    LabelButton* playButton = nullptr;
    LabelButton* optionsButton = nullptr;
    LabelButton* profilesButton = nullptr;
    Button* linkButtons[3] = {nullptr, nullptr, nullptr};
    GamePlayersWindow* profilesWindow = nullptr;
    // The profile whose "name" the greeting follows; cleared when it dies.
    Profile* greetedProfile = nullptr;
    int32_t chosenLink = -1;
};
