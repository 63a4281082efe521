#pragma once

#include <string>

// What the data store and its device file need of the application and the
// cloud plug-in, which live in layers above this one. The application layer
// sets these when it starts; an unset hook answers false and does nothing.

// The platform view has stopped the engine: nothing is saved any more.
extern bool (*engineStoppingHook)();
// The application exists and is minimised: the device file is not written.
extern bool (*applicationInBackgroundHook)();
// A transient line on the top layer (text, option, seconds).
extern void (*showMessageHook)(const std::string& text, int option, float seconds);

// The cloud plug-in's set of documents mirrored to the cloud.
extern void (*cloudAddSyncedFileHook)(const std::string& name);
extern void (*cloudRemoveSyncedFileHook)(const std::string& name);
// Deletes the cloud copy of a document; whether that succeeded.
extern bool (*cloudRemoveFileHook)(const std::string& name, bool waitForContainer);

bool isEngineStopping();
bool isApplicationInBackground();
