// The content the application registers before its first screen.
#include "game/app/Application.h"

#include "velmar/io/sound/SoundSettings.h"
#include "velmar/services/IGameNetwork.h"

void Application::registerContent()
{
    currentGameNetwork->setGameName(kNetworkVersion);
    defaultFont = kFontFile;
    secondaryFont = kFontFile;
    soundSettings.keepSoundsLoaded = true;
    soundSettings.maxDistance = kSoundMaxDistance;
}
