#include "game/app/Application.h"

#include "velmar/io/DataManager.h"
#include "velmar/io/sound/SoundSettings.h"

namespace {

// The game's data file is plain Base64 of its texts, set before anything loads.
struct GameDataFormat {
    GameDataFormat() { dataCompressionEnabled = false; }
} gameDataFormat;

}  // namespace

Application::Application()
{
    className = "Application";
    defaultFont = kFontFile;
    secondaryFont = kFontFile;
    soundSettings.keepSoundsLoaded = true;
    soundSettings.maxDistance = kSoundMaxDistance;
}

Application::~Application() = default;

void Application::enterScreen()
{
    VelmarApplication::enterScreen();
}

void Application::update()
{
    VelmarApplication::update();
}

void Application::onQuit()
{
    VelmarApplication::onQuit();
}

void Application::onInterrupt()
{
    VelmarApplication::onInterrupt();
}

void Application::onMinimize()
{
    VelmarApplication::onMinimize();
}

void Application::onMaximize()
{
    VelmarApplication::onMaximize();
}
