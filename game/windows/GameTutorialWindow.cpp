/*
 * Raises tutorials as prompt buttons in a strip or as one picture over the screen, and keeps the
 * world paused while the picture or the help window is up. presentTutorial makes the strip when
 * needed and adds the prompt; a tap or a finished fade leads to its removal. Each pause taken from
 * GamePauseWindow is counted in heldPauses so that it can be given back. The strip and the picture
 * are watched through their "deleted" property, and those listeners must be removed before this
 * window lets go of them itself.
 */
#include "game/windows/GameTutorialWindow.h"

#include "game/progress/PlayerProgress.h"
#include "game/windows/GamePauseWindow.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

constexpr char kDeleted[] = "deleted";
constexpr float kPlainPromptSize = 40.0f;

}  // namespace

GameTutorialWindow* currentTutorialWindow = nullptr;

void setTutorialPromptPosition(float x, float y, float duration)
{
    if (currentTutorialWindow != nullptr)
        currentTutorialWindow->setPromptPosition(x, y, duration);
}

void clearTutorialPrompts()
{
    if (currentTutorialWindow != nullptr)
        currentTutorialWindow->clearPromptButtons();
}

// The dynamic_cast gives null when the event came from something other than a Button.
Button* GameTutorialWindow::promptButtonOf(Event* event)
{
    if (event == nullptr || event->target == nullptr)
        return nullptr;
    return dynamic_cast<Button*>(static_cast<EventDispatcher*>(event->target));
}

GameTutorialWindow::GameTutorialWindow()
{
    className = "GameTutorialWindow";
}

// Gives back the pauses still held, or the world's count would never return to zero. The prompts
// are forgotten before their release so that their "deleted" listeners cannot call into a window
// being destroyed.
GameTutorialWindow::~GameTutorialWindow()
{
    for (; heldPauses > 0; --heldPauses)
        GamePauseWindow::resumeAll();
    if (imagePrompt != nullptr) {
        Button* prompt = imagePrompt;
        forgetImagePrompt();
        prompt->removeFromParent();
        prompt->release(1);
    }
    if (promptStrip != nullptr) {
        Layout* strip = promptStrip;
        forgetStrip();
        strip->removeFromParent();
        strip->release(1);
    }
}

void GameTutorialWindow::forgetStrip()
{
    if (promptStrip == nullptr)
        return;
    promptStrip->removePropertyListenersOf(kDeleted, this);
    promptStrip = nullptr;
}

// Takes off the "deleted" and click listeners but neither hides nor releases the picture; the
// caller must keep its own pointer for that.
void GameTutorialWindow::forgetImagePrompt()
{
    if (imagePrompt == nullptr)
        return;
    imagePrompt->removePropertyListenersOf(kDeleted, this);
    imagePrompt->removeEventListener(kButtonClick, FunctorWrapper(this, &GameTutorialWindow::hideImagePrompt));
    imagePrompt = nullptr;
}

void GameTutorialWindow::opened()
{
    TutorialListWindow::opened();
    pauseForPrompt();
}

void GameTutorialWindow::closed()
{
    TutorialListWindow::closed();
    resumeAfterPrompt();
}

TutorialPage* GameTutorialWindow::addPage(int32_t tutorialId, int32_t topicId, const std::string& pageTitle,
                                          const std::string& body, const std::string& image)
{
    TutorialPage* page = TutorialListWindow::addPage(tutorialId, topicId, pageTitle, body, image);
    // Pages start with the stored progress, so a tutorial seen in an earlier run is not shown as
    // new.
    page->seen = isTutorialSeen(tutorialId);
    return page;
}

std::vector<Button*> GameTutorialWindow::getPromptButtons() const
{
    std::vector<Button*> buttons;
    if (promptStrip == nullptr)
        return buttons;
    for (int32_t i = 0; i < promptStrip->getNumChildren(); ++i)
        if (auto* button = dynamic_cast<Button*>(promptStrip->getChildAt(i)))
            buttons.push_back(button);
    return buttons;
}

// The in-game layer comes first, then the top layer for the main menu, then the window's own
// layer. A flag whose layer is missing falls through to the next choice, and the result can still
// be null.
Layer2D* GameTutorialWindow::promptLayer()
{
    if (inGame && layer2D != nullptr)
        return layer2D;
    if (inMainMenu && topLayer != nullptr)
        return topLayer;
    return layer != nullptr ? layer : topLayer;
}

void GameTutorialWindow::presentTutorial(int32_t tutorialId)
{
    // A strip that was released, or whose parent is gone or released, cannot be used again and is
    // replaced by a new one.
    const bool stripUsable = promptStrip != nullptr && !promptStrip->isReleased() &&
                             promptStrip->getParent() != nullptr && !promptStrip->getParent()->isReleased();
    if (!stripUsable) {
        if (promptStrip != nullptr) {
            promptStrip->removeAndReleaseAllChildren();
            forgetStrip();
        }
        // Both at -1 means that no position was set; the strip then starts at the left with its
        // top at the screen height.
        if (promptX == -1.0f && promptY == -1.0f) {
            promptX = 0.0f;
            promptY = screenMetrics.screenHeight;
        }
        promptStrip = createPromptStrip();
        promptStrip->addPropertyListener(kDeleted, FunctorWrapper(this, &GameTutorialWindow::clearPrompt));
        movePrompt(0.0f);
    }
    Layer2D* host = promptLayer();
    // Attached anew for each prompt, since the flags may have changed the host layer since the
    // last one.
    promptStrip->removeFromParent();
    if (host != nullptr)
        host->addChild(promptStrip);

    auto found = pages.find(tutorialId);
    const bool hasPages = found != pages.end() && !found->second.empty();
    // Marks the pages held here only; the stored progress is not written.
    if (hasPages)
        for (TutorialPage& page : found->second)
            page.seen = true;

    // The first page alone decides between picture and button. A tutorial without pages gets a
    // button.
    if (hasPages && found->second.front().imageOnly) {
        // An earlier picture is faded out first, which gives back its pause before the new one
        // takes its own.
        hideImagePrompt();
        auto* picture = new Button();
        picture->setPartTexture(kPartBackground, found->second.front().image);
        picture->value = tutorialId;
        picture->alpha = 0.0f;
        picture->addEventListener(kButtonClick, FunctorWrapper(this, &GameTutorialWindow::hideImagePrompt));
        picture->addPropertyListener(kDeleted, FunctorWrapper(this, &GameTutorialWindow::onPromptDone));
        if (host != nullptr)
            host->addChild(picture);
        tweenAlpha(picture, 0, &picture->alpha, true, kImageFade, 1.0f, 0.0f);
        imagePrompt = picture;
        pauseForPrompt();
    } else {
        Button* button = createPromptButton(tutorialId);
        button->value = tutorialId;
        button->alpha = 0.0f;
        promptStrip->addChild(button);
        tweenAlpha(button, 0, &button->alpha, true, kPromptFadeIn, 1.0f, 0.0f);
        movePrompt(0.0f);
        if (promptLifetime > 0.0f) {
            // The lifetime is the delay before the fade: with 5 seconds the button starts to fade
            // at 5 and is removed at about 5.5. The tween's name lets holdPromptFades find it.
            Animation* fade = tweenAlpha(button, 0, &button->alpha, false, kPromptFadeOut, 0.0f, promptLifetime);
            fade->setName(kDisappearTweenName);
            fade->addEventListener(Animation::kFinished,
                                   FunctorWrapper(this, &GameTutorialWindow::onPromptButtonFaded));
        }
    }
    if (!promptSound.empty() && !isSoundPlaying(promptSound))
        playSound(promptSound);
}

// The picture is forgotten before its fade, so a second tap does nothing and its deletion does not
// reach onPromptDone, which would give the pause back twice. The fade releases the picture when it
// ends.
void GameTutorialWindow::hideImagePrompt(Event*)
{
    if (imagePrompt == nullptr)
        return;
    Button* picture = imagePrompt;
    forgetImagePrompt();
    Animation* fade = tweenAlpha(picture, 0, &picture->alpha, true, kImageFade, 0.0f, 0.0f);
    fade->releaseTargetOnFinish = true;
    resumeAfterPrompt();
}

void GameTutorialWindow::onPromptButtonFaded(Event* event)
{
    auto* fade = event != nullptr ? static_cast<Animation*>(event->target) : nullptr;
    if (fade == nullptr || fade->target == nullptr)
        return;
    if (auto* button = dynamic_cast<Button*>(fade->target))
        removePromptButton(button);
}

// Reached from a tap as well as from a finished fade. A button no longer in the strip is ignored,
// so whichever comes second does nothing.
void GameTutorialWindow::removePromptButton(Button* button)
{
    if (button == nullptr || promptStrip == nullptr || !promptStrip->containsChild(button))
        return;
    // The button's tweens write to its alpha, so they are stopped before it is released.
    stopAnimationsOf(button, true);
    promptStrip->removeChildAndRelease(button);
    movePrompt(kStripSlide);
}

void GameTutorialWindow::holdPromptFades(bool hold)
{
    for (Button* button : getPromptButtons())
        for (Animation* fade : AnimationManager::getDefault().getAnimationsOf(button))
            if (fade->getName() == kDisappearTweenName && (!hold || fade->started))
                fade->paused = hold;
}

void GameTutorialWindow::pauseForPrompt()
{
    holdPromptFades(true);
    // Picture and help window may overlap: the count goes to 2, and closing one leaves 1, so the
    // world stays paused.
    ++heldPauses;
    GamePauseWindow::pauseAll();
}

void GameTutorialWindow::resumeAfterPrompt()
{
    holdPromptFades(false);
    // With nothing held there is nothing to return; a further resumeAll would take away a pause
    // that belongs to someone else.
    if (heldPauses == 0)
        return;
    --heldPauses;
    GamePauseWindow::resumeAll();
}

// Replaces the marks with the stored progress, including those presentTutorial set on the pages
// alone.
void GameTutorialWindow::refreshSeenTopics()
{
    for (auto& [id, list] : pages)
        for (TutorialPage& page : list)
            page.seen = isTutorialSeen(id);
}

void GameTutorialWindow::onPromptButtonClicked(Event* event)
{
    Button* button = promptButtonOf(event);
    if (button == nullptr)
        return;
    // Names the base class on purpose: the override here would raise another prompt. The id is
    // read before the button is released.
    TutorialListWindow::presentTutorial(button->value);
    removePromptButton(button);
}

void GameTutorialWindow::movePrompt(float duration)
{
    if (promptStrip == nullptr)
        return;
    promptStrip->arrange();
    // promptY is the strip's top edge, so its height is taken off after arrange has brought it up
    // to date: with promptY 720 and a height of 120 the strip stands at 600.
    const float toY = promptY - promptStrip->height;
    if (duration > 0.0f) {
        tweenY(promptStrip, 0, &promptStrip->y, true, duration, toY, 0.0f);
        tweenX(promptStrip, 0, &promptStrip->x, true, duration, promptX, 0.0f);
    } else {
        // A slide still running would overwrite the position set here.
        stopAnimationsOf(promptStrip, true);
        promptStrip->setPosition(promptX, toY, promptStrip->z);
    }
}

void GameTutorialWindow::clearPromptButtons()
{
    if (promptStrip == nullptr)
        return;
    // getPromptButtons returns a separate list, so removing children does not disturb the loop.
    for (Button* button : getPromptButtons()) {
        stopAnimationsOf(button, true);
        promptStrip->removeChildAndRelease(button);
    }
    movePrompt(kStripSlide);
}

// Works without a strip too: the position is kept and used when the next one is made.
void GameTutorialWindow::setPromptPosition(float x, float y, float duration)
{
    promptX = x;
    promptY = y;
    movePrompt(duration);
}

// Runs when the picture is deleted from outside, as with its layer, and gives back the pause that
// hideImagePrompt can no longer return. The id check ignores a picture already replaced.
void GameTutorialWindow::onPromptDone(int32_t objectId)
{
    if (imagePrompt == nullptr || imagePrompt->getId() != objectId)
        return;
    imagePrompt = nullptr;
    resumeAfterPrompt();
}

// The strip is already being deleted, so the pointer is dropped without touching it.
void GameTutorialWindow::clearPrompt(int32_t)
{
    promptStrip = nullptr;
}

Button* GameTutorialWindow::createPromptButton(int32_t tutorialId)
{
    auto* button = new Button();
    button->setPartColor(kPartBackground, 0xFFFFFF, kPlainPromptSize, kPlainPromptSize);
    button->value = tutorialId;
    button->addEventListener(kButtonClick, FunctorWrapper(this, &GameTutorialWindow::onPromptButtonClicked));
    return button;
}

Layout* GameTutorialWindow::createPromptStrip()
{
    auto* strip = new Layout(0, 5.0f, 0.0f);
    // Prompts stack downwards in the order raised.
    strip->flipCode = 9;
    strip->name = "tutorialPromptStrip";
    return strip;
}
