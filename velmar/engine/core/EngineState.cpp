/*
 * Holds the shutdown flag, constant-initialised, so static constructors can already read it.
 */
#include "velmar/engine/core/EngineState.h"

std::atomic<bool> engineFinished{false};
