#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The game's look and economy, registered once before the first screen:
// every layer and window refers to these names ("smallText", "ui_button",
// "gold"). Update thread (or the render thread before the update thread
// starts); registering again replaces what was there.

// The list the texture generator writes beside the atlases: where each
// frame of "ui.pvr" sits.
constexpr const char* kAtlasFrameList = "atlas_frames.txt";

// Every frame name of "ui.pvr", in alphabetical order.
const std::vector<std::string>& interfaceAtlasFrameNames();

// The named text styles ("hotKeys" comes with the key badges).
void registerGameTextStyles();
// The "menu.pvr" frames, the "ui.pvr" frames at the places the frame list
// gives (its text; a missing or unlisted frame is reported and registered
// empty so that nothing looks it up in vain), the two-state button layouts,
// the block and plant faces. Returns the error lines it logged.
std::vector<std::string> registerGameTextureFrames(const std::string& frameList);
// The six currencies with their groups and amount prefixes.
void registerGameCurrencies();
// Desktop only: the plain key-cap frames, the "hotKeys" style and the key
// badge every button copies.
void registerKeyBadges();
// The hints of the loading windows.
void registerLoadingHints();

// All of the above, reading the frame list from the resources, then the
// atlas and font preloads. The errors are logged as well as returned.
std::vector<std::string> registerGameContent(int32_t deviceClass);
