#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

class Event;
class ModelData;

// The process-wide model cache: one ModelData per name, with use counts.
// Not locked: the thread that runs game code and the global events use it.

std::map<std::string, std::unique_ptr<ModelData>>& modelCache();
// Never loaded; display objects without a model point at it.
ModelData* emptyModelData();
// Files that may get shadow-volume data while the graphics option restricts them.
std::set<std::string>& shadowVolumeModelNames();

// The cached model, loaded when needed; a name loads into the cache only when
// its first load succeeds. A cached model whose reload fails is still returned.
ModelData* loadModelResource(const std::string& name);
// Names whose first load failed, in name order. Clips and bounds shape game
// logic, so a headless run without them plays another game than its peers.
const std::set<std::string>& missingModelNames();
// loadModelResource plus one user; none for an empty name or a failed first load.
ModelData* acquireModel(const std::string& name);
// One user fewer; the last user unloads it unless it is kept loaded.
void releaseModel(ModelData* model);
// Loads and keeps loaded with no users; nothing once the engine is stopping.
void preloadModel(const std::string& name);
void unpreloadModel(const std::string& name);

// The graphics options call these when the lighting level changes.
void refreshModelLightingHigh();
void refreshModelLightingLow();

// The cache's global events: 4 drops every model, 23 gives the GL data back,
// 24 takes them again for the models in use or kept loaded.
void onModelCacheDestroy(Event* event);
void onModelCacheReleaseGraphics(Event* event);
void onModelCacheRestoreGraphics(Event* event);
