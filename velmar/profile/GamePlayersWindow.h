#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/ui/Window.h"

class AlertWindow;
class Event;
class Fill;
class InputTextField;
class List;
class ListLabelButton;
class TextField;
class TopLayer;

// The profile chooser: a "Guest" row and one row per stored player, a
// native field that names a new profile, and a confirmation before a
// profile is deleted. The menu makes one and reopens it; each opening
// rebuilds the rows.
class GamePlayersWindow : public Window {
public:
    static constexpr const char* kInvalidNameKey = "GamePlayersWindow.invalidName";
    static constexpr const char* kNeedProfileKey = "GamePlayersWindow.needProfile";
    static constexpr const char* kGuestKey = "GamePlayersWindow.guest";
    static constexpr const char* kDeleteKey = "GamePlayersWindow.delete";
    static constexpr const char* kInvalidNameText = "This profile name is invalid, please try again.";
    static constexpr const char* kNeedProfileText = "You must create or select a profile first.";
    static constexpr const char* kGuestText = "Please note, if you play as a guest your progress will not be saved.";
    static constexpr const char* kDeleteFormat = "Are you sure you want to permanently delete the profile: %s?";
    static constexpr int32_t kMaxNameCharacters = 16;
    static constexpr int32_t kReplyAlertType = 5503;
    static constexpr int32_t kPlainAlertType = 5504;

    GamePlayersWindow();
    ~GamePlayersWindow() override;

    // The keyed alert, confirm-style with a reply; this window hears all its events.
    virtual AlertWindow* showAlert(const std::string& key, bool withReply);
    virtual void onRowPressed(Event* event = nullptr);
    virtual void confirmDelete(Event* event = nullptr);
    virtual void deletePendingProfile();
    virtual ListLabelButton* createProfileRow(const std::string& playerName, bool isGuest);
    virtual void refreshProfiles();

    void opened() override;
    void openFinished() override;
    void closed() override;
    void onCloseButton(Event* event) override;
    void handleEvent(Event* event) override;

    const std::string& getPendingDelete() const { return pendingDelete; }
    InputTextField* getInputField() const { return inputField; }
    Fill* getNameBox() const { return nameBox; }
    List* getList() const { return list; }
    ListLabelButton* getGuestRow() const { return guestRow; }
    TextField* getTitleField() const { return titleField; }
    TextField* getPromptField() const { return promptField; }

protected:
    std::string pendingDelete;
    InputTextField* inputField = nullptr;  // owned
    float inputOffsetX = 0.0f;
    float inputOffsetY = 0.0f;
    uint8_t guestAllowed = 1;
    Fill* nameBox = nullptr;
    List* list = nullptr;
    ListLabelButton* guestRow = nullptr;
    TextField* titleField = nullptr;
    TextField* promptField = nullptr;

private:
    // Shown and not on its way out.
    bool isShown() const;
    void onTextEntered(const std::string& entered);

    // The top layer whose event 9000 this window hears; cleared when it dies.
    TopLayer* alertSource = nullptr;
};
