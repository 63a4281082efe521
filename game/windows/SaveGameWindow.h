#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "velmar/engine/ui/Window.h"

class Event;
class InputTextField;
class LabelButton;
class List;
class TextField;
class Window;

// Names and saves the game being played: the name it will be saved under,
// typed through the native text field, the saved games of the current mode
// (a tap takes that game's name) and "SAVE". The HUD makes one and keeps it;
// its callers listen to 890 (saved) and 5500 (closed).
class SaveGameWindow : public Window {
public:
    static constexpr int32_t kSavedEvent = 890;
    static constexpr float kWidth = 384.0f;
    static constexpr float kHeight = 256.0f;
    // The native field's maximum length, in characters.
    static constexpr size_t kMaxNameLength = 32;

    SaveGameWindow();
    ~SaveGameWindow() override;

    void opened() override;
    void openFinished() override;
    void closed() override;
    void onScreenResize(Event* event) override;
    void updateLayout() override;

    virtual void fillGameList();
    virtual void setGameName(const std::string& name);
    virtual bool saveCurrentGame();
    virtual void onSaveClicked(Event* event = nullptr);
    virtual void onGameRowClicked(Event* event = nullptr);
    virtual void onDeleteRequested(Event* event = nullptr);
    virtual void onDeleteConfirmed(Event* event = nullptr);
    virtual void onAlertShown(Event* event = nullptr);
    virtual void onAlertClosed(Event* event = nullptr);
    virtual void onKeyboardEvent(Event* event = nullptr);

    // A typed name as it is kept: cut to kMaxNameLength characters, never
    // inside a UTF-8 character.
    static std::string cutGameName(const std::string& typed);
    // Whether a typed name is refused: "_lastId", only spaces, or a banned word.
    static bool isRefusedGameName(const std::string& name);

    const std::string& getGameName() const { return gameName; }
    InputTextField* getNameField() const { return nameField; }
    List* getGameList() const { return gameList; }
    TextField* getNameLabel() const { return nameLabel; }
    LabelButton* getSaveButton() const { return saveButton; }
    LabelButton* getCancelButton() const { return cancelButton; }

private:
    void build();
    void setTouchesTaken(bool on);
    void placeNameField();
    void releaseNameField();
    void stopWatchingAlert();

    std::string gameName;
    std::string deleteCandidate;
    InputTextField* nameField = nullptr;
    List* gameList = nullptr;
    TextField* nameLabel = nullptr;
    Sprite* panel = nullptr;
    LabelButton* saveButton = nullptr;
    LabelButton* cancelButton = nullptr;
    // The top-layer window whose close this window waits for.
    Window* watchedAlert = nullptr;
    bool listeningToTopLayer = false;
};
