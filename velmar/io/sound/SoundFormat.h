#pragma once

#include <cstdint>

// Layout of PCM handed to the back end.
enum SoundFormat : int32_t {
    SoundFormatMono8 = 0,
    SoundFormatStereo8 = 1,
    SoundFormatMono16 = 2,
    SoundFormatStereo16 = 3,
};
