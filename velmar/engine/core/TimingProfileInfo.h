#pragma once

#include <cstdint>
#include <vector>

// Frame-timing sample record of one frame phase.
struct TimingProfileInfo {
    uint64_t time = 0;
    int32_t count = 0;
    float value = 0.0f;
    std::vector<float> samples;
};
