// The saved-game loader over one input: the file checks, the header
// conversion and, for a file they accept, the whole world rebuild into a
// terrain of the file's size, as the world layer does it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/blocks/BlockFactory.h"
#include "game/world/GameStateRecord.h"
#include "game/world/LoadGame.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"

namespace {

// Larger worlds are checked but not built: generation would dominate the run.
constexpr int32_t kMaxBuiltCells = 12 * 12 * 12;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    if (!checkSavedGameBuffer(data, size, error))
        return error.empty() ? 1 : 0; // a refusal always says why
    const auto headers = convertSavedGameHeaders(data, size);
    int32_t x = 0, y = 0, z = 0;
    getSavedWorldSize(savedgame::SavedWorldHeader{headers.data()}, x, y, z);
    if (x * y * z > kMaxBuiltCells)
        return 0;
    setFrameRate(30);
    gameState = GameStateRecord{};
    seedSyncedRandom(99);
    auto* terrain = new Terrain(x, y, z);
    const std::vector<uint8_t> file(data, data + size);
    terrain->loadGame(file, &error);
    delete terrain;
    flushReleasedObjects();
    deleteQueuedBlocks();
    flushReleasedObjects();
    return 0;
}
