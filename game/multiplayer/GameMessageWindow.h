#pragma once

#include <cstdint>

#include "velmar/engine/ui/Window.h"

class Event;
class Fill;
class LabelButton;
class LabelToggle;
class List;

// The in-game quick-message panel of multiplayer games. It slides in from
// the right edge with the canned messages of the current phase, a "Ping
// location..." entry and a toggle choosing the audience (the own team or
// everybody). A chosen message is never sent as text: it becomes turn action
// 5 (parameter 0 the message index, parameter 1 the audience), so every
// device shows it from the same table in the same turn.
class GameMessageWindow : public Window {
public:
    static constexpr int32_t kPingIndex = -1;
    // The ping entry answers to the space bar.
    static constexpr int32_t kPingKey = 32;

    GameMessageWindow();
    ~GameMessageWindow() override;

    void opened() override;
    void playOpenAnimation() override;
    void playCloseAnimation() override;

    // Rebuilds the rows only when the game phase changed since the last build,
    // so the toggle keeps its state while a phase lasts.
    virtual void rebuildMessages();
    // A row's press (1937) puts the highlight behind it; release (1938) and
    // cancel (1942) take it away.
    virtual void onRowPressed(Event* event = nullptr);
    virtual void onRowReleased(Event* event = nullptr);
    // A row's click (1939): a message becomes the turn action, the ping entry
    // opens the HUD's location pick.
    virtual void onRowClicked(Event* event = nullptr);

    // 0 (everybody), or the local team while the toggle is selected.
    int32_t audience() const;

    int32_t getLastPhase() const { return lastPhase; }
    Fill* getHighlight() const { return highlight; }
    List* getMessageList() const { return messageList; }
    LabelToggle* getAudienceToggle() const { return audienceToggle; }

private:
    LabelButton* makeRow(int32_t index);
    void removeHighlight();

    int32_t lastPhase = -1;
    Fill* highlight = nullptr;  // owned; lent to the pressed row
    List* messageList = nullptr;
    LabelToggle* audienceToggle = nullptr;  // a row of the list; null until built
};
