#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/windows/TutorialListWindow.h"

class Button;
class Layout;
class Layer2D;

// The help window with the prompt machinery: a raised tutorial becomes a
// prompt button in a strip at the screen's edge that fades after its
// lifetime, or, for a picture-only page, a picture over the screen that
// pauses the game until it is tapped. The game stays paused while the help
// window itself is open, and the prompts' fade-outs in progress are held.
class GameTutorialWindow : public TutorialListWindow {
public:
    static constexpr const char* kDisappearTweenName = "promptButtonDisappear";
    static constexpr float kPromptFadeIn = 0.2f;
    static constexpr float kPromptFadeOut = 0.5f;
    static constexpr float kImageFade = 0.4f;
    static constexpr float kStripSlide = 0.2f;

    GameTutorialWindow();
    ~GameTutorialWindow() override;

    void opened() override;
    void closed() override;
    TutorialPage* addPage(int32_t tutorialId, int32_t topicId, const std::string& title, const std::string& body,
                          const std::string& image) override;
    // Raises the tutorial as a prompt (or a picture for a picture-only page).
    void presentTutorial(int32_t tutorialId) override;

    virtual void hideImagePrompt(Event* event = nullptr);
    virtual void onPromptButtonFaded(Event* event = nullptr);
    virtual void removePromptButton(Button* button);
    virtual void pauseForPrompt();
    virtual void resumeAfterPrompt();
    virtual void refreshSeenTopics();
    virtual void onPromptButtonClicked(Event* event = nullptr);
    virtual void movePrompt(float duration);
    virtual void clearPromptButtons();
    virtual void setPromptPosition(float x, float y, float duration);
    // "deleted" of the image prompt.
    virtual void onPromptDone(int32_t objectId);
    // "deleted" of the strip.
    virtual void clearPrompt(int32_t objectId = 0);
    virtual Button* createPromptButton(int32_t tutorialId);
    virtual Layout* createPromptStrip();

    Layout* getPromptStrip() const { return promptStrip; }
    Button* getImagePrompt() const { return imagePrompt; }
    // The prompt buttons in the strip, top first.
    std::vector<Button*> getPromptButtons() const;
    float getPromptX() const { return promptX; }
    float getPromptY() const { return promptY; }
    bool isInGame() const { return inGame; }
    bool isInMainMenu() const { return inMainMenu; }

    // Seconds a prompt stays before fading; 0 keeps it until tapped.
    float promptLifetime = 0.0f;
    // Empty: prompts are silent.
    std::string promptSound;

protected:
    // The prompt button a click event came from, or none.
    static Button* promptButtonOf(Event* event);
    // The layer prompts go on for the current flags.
    Layer2D* promptLayer();
    // Holds or releases the fade-outs already under way (a delay keeps counting).
    void holdPromptFades(bool hold);
    void forgetStrip();
    void forgetImagePrompt();

    Layout* promptStrip = nullptr;
    Button* imagePrompt = nullptr;
    float promptX = -1.0f;
    float promptY = -1.0f;
    bool inGame = false;
    bool inMainMenu = false;
    // Pauses taken and not yet given back (the help window and a picture may overlap).
    int32_t heldPauses = 0;
};

// The one tutorial window of the run, or none.
extern GameTutorialWindow* currentTutorialWindow;

// Places the prompt strip's top-left corner (nothing without a tutorial window).
void setTutorialPromptPosition(float x, float y, float duration);
// Removes every prompt button (nothing without a tutorial window).
void clearTutorialPrompts();
