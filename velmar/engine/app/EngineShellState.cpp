#include "velmar/engine/app/EngineShellState.h"

#include "velmar/io/DataStoreHooks.h"

std::atomic<bool> engineQuitting{false};
int32_t orientationFlags = 0;
float interfaceRotation = 0.0f;

namespace {

bool isEngineQuitting()
{
    return engineQuitting.load();
}

// The data store stops saving once the engine stops.
struct EngineStoppingRegistration {
    EngineStoppingRegistration() { engineStoppingHook = &isEngineQuitting; }
} engineStoppingRegistration;

}  // namespace
