/*
 * Defines the function pointers through which the storage code reaches the layers above, all null
 * at first, and two queries that test their pointer before calling it.
 */
#include "velmar/io/DataStoreHooks.h"

bool (*engineStoppingHook)() = nullptr;
bool (*applicationInBackgroundHook)() = nullptr;
void (*showMessageHook)(const std::string& text, int option, float seconds) = nullptr;
void (*cloudAddSyncedFileHook)(const std::string& name) = nullptr;
void (*cloudRemoveSyncedFileHook)(const std::string& name) = nullptr;
bool (*cloudRemoveFileHook)(const std::string& name, bool waitForContainer) = nullptr;

bool isEngineStopping()
{
    return engineStoppingHook && engineStoppingHook();
}

bool isApplicationInBackground()
{
    return applicationInBackgroundHook && applicationInBackgroundHook();
}
