/*
 * Turns a click into a game network screen or a social post, decided by `kind` at the moment of
 * the click. The setters replace kind and parameters together, so a button can be given another
 * action after it was built. Parameters are read by position: the leaderboard id, or the three
 * texts of a post.
 */
#include "game/windows/GameButton.h"

#include "game/app/Application.h"
#include "velmar/profile/GameAchievement.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/services/ITwitter.h"

GameButton::GameButton(int32_t kind, const std::string& firstParameter) : kind(kind)
{
    className = "GameButton";
    if (!firstParameter.empty())
        parameters.push_back(firstParameter);
}

GameButton::~GameButton() = default;

// A missing parameter reads as empty, so a post button built with one text sends two empty ones
// after it.
std::string GameButton::parameter(size_t index) const
{
    return index < parameters.size() ? parameters[index] : std::string();
}

void GameButton::setAchievementsAction()
{
    kind = kAchievements;
    parameters.clear();
}

void GameButton::setLeaderboardAction(const std::string& leaderboardId)
{
    kind = kLeaderboard;
    parameters = {leaderboardId};
}

void GameButton::setSocialPostAction(const std::string& text, const std::string& secondText,
                                     const std::string& thirdText)
{
    kind = kSocialPost;
    parameters = {text, secondText, thirdText};
}

void GameButton::showClicked(InputEvent* input)
{
    Button::showClicked(input);
    if (kind == kSocialPost) {
        // Built without a text there is nothing to post.
        if (!parameters.empty())
            currentTwitter->tweet(parameter(0), parameter(1), parameter(2));
        return;
    }
    if (kind != kAchievements && kind != kLeaderboard)
        return;
    IGameNetwork* network = currentGameNetwork != nullptr ? currentGameNetwork : getGameNetwork();
    if (network->isSupported() && network->isLoggedIn(false)) {
        if (kind == kLeaderboard) {
            network->showLeaderboard(parameter(0), -1);
        } else {
            // Unlocks are reported before the screen opens, so that it can include them.
            reportUnlockedAchievements();
            network->showAchievements();
        }
        return;
    }
    TopLayer* top = getTopLayer();
    // A network that is supported but not logged in gets a different message from one that is not
    // supported.
    if (top != nullptr)
        top->showKeyedAlertMessage(network->isSupported() ? "GameCenter.notLoggedIn" : "GameCenter.notAvailable", -1);
}
