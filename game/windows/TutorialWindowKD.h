#pragma once

#include <cstdint>
#include <string>

#include "game/windows/GameTutorialWindow.h"

class LabelButton;

// The game's help window: the game look, a "View the Wiki >" link above the
// topics, prompts that last 25 s with a notification sound, and the game's
// rules: an alert instead of a prompt in the main menu, an enemy prompt
// opening its page, only enemy pages hidden until met. Registers itself as
// the run's tutorial window; the top layer makes the one instance.
class TutorialWindowKD : public GameTutorialWindow {
public:
    static constexpr int32_t kEnemyTopic = 7;
    static constexpr float kPromptLifetime = 25.0f;
    static constexpr const char* kPromptSound = "notification.wav";
    static constexpr const char* kWikiLabel = "View the Wiki >";
    static constexpr const char* kWikiConfirmText = "This link will close the app. Do you want to continue?";
    static constexpr const char* kWikiPath = "/wikis/cinder-vale";
    static constexpr const char* kEnemyPromptLabel = "New enemy info";
    // The device setting that holds the wiki's host, and its value when unset.
    static constexpr const char* kWikiHostSetting = "wikiHost";
    static constexpr const char* kDefaultWikiHost = "https://wiki.cindervale.game";

    TutorialWindowKD();
    ~TutorialWindowKD() override;

    void presentTutorial(int32_t tutorialId) override;
    void pauseForPrompt() override;
    void resumeAfterPrompt() override;
    void refreshSeenTopics() override;
    void onPromptButtonClicked(Event* event = nullptr) override;
    Button* createPromptButton(int32_t tutorialId) override;
    ToggleButton* createTopicRow(const std::string& title) override;
    // The window follows the screen's size (the first one comes after it is made).
    void onScreenResize(Event* event) override;

    virtual void onWikiClicked(Event* event = nullptr);
    virtual void openWiki(Event* event = nullptr);

    // The wiki page's address: the host setting and the path.
    static std::string wikiAddress();

    LabelButton* getWikiButton() const { return wikiButton; }

protected:
    void layoutParts() override;
    // The application's screen now and the one it was asked to go to.
    virtual int32_t screenNow() const;
    virtual int32_t screenRequested() const;

    LabelButton* wikiButton = nullptr;
    // Whether this window's first pause paused the game; a game another
    // window had paused stays paused when this one closes.
    bool pausedTheGame = false;
};
