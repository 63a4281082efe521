#include "tools/texgen/Sky.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

constexpr int32_t kFaceSize = 64;

struct SkyColours {
    uint32_t zenith, horizon, below;
};

// Clear blue, deeper blue, a pale violet overcast and a grey one.
constexpr SkyColours kSkies[4] = {
    {0x3C6FB0, 0xBFD8EE, 0x8DA6BE},
    {0x35598F, 0xA9BFD9, 0x7E8FA6},
    {0x9C97C8, 0xDCD9EE, 0xB3AFC9},
    {0x7F8A91, 0xC9D0D4, 0xA2A9AD},
};

// The face's view direction through the pixel centre: row 0 looks up on the
// side faces, as the cube-map faces are laid out.
void directionOf(int32_t face, float s, float t, float& x, float& y, float& z)
{
    switch (face) {
    case 0: x = s, y = 1.0f, z = t; break;      // up
    case 1: x = s, y = -1.0f, z = -t; break;    // down
    default: x = 1.0f, y = -t, z = s; break;    // the four sides look alike
    }
}

Colour colourFor(const SkyColours& sky, float elevation)
{
    if (elevation >= 0.0f)
        return mix(rgb(sky.horizon), rgb(sky.zenith), std::pow(std::min(elevation * 1.6f, 1.0f), 0.7f));
    return mix(rgb(sky.horizon), rgb(sky.below), std::min(-elevation * 1.2f, 1.0f));
}

} // namespace

std::vector<PaintedTexture> paintSkyTextures()
{
    static const char* const kFaces[6] = {"u", "d", "l", "r", "f", "b"};
    std::vector<PaintedTexture> out;
    for (int32_t n = 0; n < 4; ++n)
        for (int32_t face = 0; face < 6; ++face) {
            Image image(kFaceSize, kFaceSize);
            for (int32_t row = 0; row < kFaceSize; ++row)
                for (int32_t column = 0; column < kFaceSize; ++column) {
                    const float s = (column + 0.5f) * 2.0f / kFaceSize - 1.0f;
                    const float t = (row + 0.5f) * 2.0f / kFaceSize - 1.0f;
                    float x = 0, y = 0, z = 0;
                    directionOf(face, s, t, x, y, z);
                    const float elevation = y / std::sqrt(x * x + y * y + z * z);
                    image.set(column, row, colourFor(kSkies[n], elevation));
                }
            out.push_back({"sky" + std::to_string(n + 1) + "@ct" + kFaces[face] + ".pvr", std::move(image), {}});
        }
    return out;
}
