#include "game/world/SyncLog.h"
#include "game/world/TurnEngine.h"

void writeSyncLog(const char*, ...) {}
