// Loading the content behind the start-up screen, and the music.
#include "game/app/Application.h"

#include "game/world/CVGameActionController.h"
#include "game/world/SyncLog.h"
#include "game/world/TurnEngine.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

constexpr int32_t kSyncLogLines = 3000;
constexpr float kMusicFadeSeconds = 1.0f;
// A sound that follows the listener.
constexpr float kListenerDistance = 100000.0f;

void startMusic(const std::string& name, float volume)
{
    playMusic(name, true, 0.0f, 0.0f, 0.0f, kListenerDistance, volume);
}

}  // namespace

void GameApplication::loadContent()
{
    contentLoaded = true;
}

void GameApplication::updateMusic() {}

void GameApplication::showOpeningLoadingWindow() {}

void Application::loadContent()
{
    if (contentLoaded)
        return;
    contentLoaded = true;
    setSyncLogLineLimit(kSyncLogLines);
    setSyncLogging(false);
    setActionController(new CVGameActionController());
}

const std::string& Application::getMusic()
{
    return currentMusic;
}

void Application::playMusic(const std::string& name, bool play, float volume)
{
    if (name == currentMusic)
        return;
    const std::string previous = currentMusic;
    currentMusic = name;
    if (!previous.empty() && isSoundPlaying(previous))
        fadeOutSound(previous, kMusicFadeSeconds);
    if (!name.empty() && play)
        startMusic(name, volume);
}

void Application::resumeMusic()
{
    if (currentMusic.empty())
        return;
    if (isSoundPlaying(currentMusic))
        fadeInSound(currentMusic, kMusicFadeSeconds);
    else
        startMusic(currentMusic, 1.0f);
}

void Application::pauseMusic()
{
    if (!currentMusic.empty() && isSoundPlaying(currentMusic))
        fadeOutSound(currentMusic, kMusicFadeSeconds);
}
