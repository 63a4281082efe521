/*
 * Keeps one ModelData per name in a function-local map and decides when its file data is in
 * memory. Data is held by useCount, moved by acquireModel and releaseModel, and by keepLoaded, set
 * by preloadModel and cleared by unpreloadModel. When neither holds it, the data is unloaded but
 * the entry stays, so pointers to the ModelData remain valid until the destroy event clears the
 * map. The first access to the map also registers the global-event listeners.
 */
#include "velmar/io/models/ModelCache.h"

#include "velmar/io/DataStoreHooks.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/io/models/ModelData.h"
#include "velmar/io/models/ModelGraphics.h"
#include "velmar/io/models/Vqb2Collection.h"

namespace {

constexpr int32_t kDestroyEvent = 4;
constexpr int32_t kReleaseGraphicsEvent = 23;
constexpr int32_t kRestoreGraphicsEvent = 24;

// Registers the cache's global-event listeners on first use and removes them
// when the statics are torn down at exit.
struct CacheListeners {
    CacheListeners()
    {
        addGlobalEventListener(kDestroyEvent, FunctorWrapper(&onModelCacheDestroy));
        addGlobalEventListener(kReleaseGraphicsEvent, FunctorWrapper(&onModelCacheReleaseGraphics));
        addGlobalEventListener(kRestoreGraphicsEvent, FunctorWrapper(&onModelCacheRestoreGraphics));
    }
    ~CacheListeners()
    {
        removeGlobalEventListener(kDestroyEvent, FunctorWrapper(&onModelCacheDestroy));
        removeGlobalEventListener(kReleaseGraphicsEvent, FunctorWrapper(&onModelCacheReleaseGraphics));
        removeGlobalEventListener(kRestoreGraphicsEvent, FunctorWrapper(&onModelCacheRestoreGraphics));
    }
};

void ensureListeners()
{
    static CacheListeners listeners;
}

}  // namespace

std::map<std::string, std::unique_ptr<ModelData>>& modelCache()
{
    static std::map<std::string, std::unique_ptr<ModelData>> cache;
    // Must follow the map: statics are destroyed in reverse order, so at exit the listeners go
    // before the map they work on.
    ensureListeners();
    return cache;
}

ModelData* emptyModelData()
{
    static ModelData* empty = new ModelData("");  // outlives every display object
    return empty;
}

std::set<std::string>& shadowVolumeModelNames()
{
    static std::set<std::string> names;
    return names;
}

namespace {

std::set<std::string>& missingModels()
{
    static std::set<std::string> names;
    return names;
}

}  // namespace

const std::set<std::string>& missingModelNames()
{
    return missingModels();
}

ModelData* loadModelResource(const std::string& name)
{
    auto& cache = modelCache();
    auto found = cache.find(name);
    if (found != cache.end()) {
        ModelData* model = found->second.get();
        // An entry can be without data after an unload, so it is reloaded in place and keeps its
        // address and use count.
        if (!model->hasData())
            model->load();
        return model;
    }
    auto model = std::make_unique<ModelData>(name);
    // The load runs before the insert, so a failed name leaves no entry and the next call tries
    // the file again.
    if (!model->load()) {
        if (!name.empty())
            missingModels().insert(name);
        return nullptr;
    }
    ModelData* result = model.get();
    cache[name] = std::move(model);
    return result;
}

ModelData* acquireModel(const std::string& name)
{
    if (name.empty())
        return nullptr;
    ModelData* model = loadModelResource(name);
    if (!model)
        return nullptr;
    // The user is counted even when a reload failed, so each non-null result needs one
    // releaseModel.
    ++model->useCount;
    if (!model->hasData())
        model->load();
    return model;
}

void releaseModel(ModelData* model)
{
    if (!model)
        return;
    // before is the count prior to this release: 1 means the last user has gone, 2 means one is
    // left and the data stays.
    int32_t before = model->useCount--;
    if (before <= 1 && !model->keepLoaded && model->hasData()) {
        // Cleared first, so that listeners to the unloading event already see the model as not
        // loaded.
        model->loaded = false;
        model->unload();
    }
}

void preloadModel(const std::string& name)
{
    if (isEngineStopping())
        return;
    if (ModelData* model = loadModelResource(name))
        model->keepLoaded = true;
}

void unpreloadModel(const std::string& name)
{
    if (name.empty())
        return;
    auto& cache = modelCache();
    auto found = cache.find(name);
    if (found == cache.end())
        return;
    ModelData* model = found->second.get();
    if (!model->keepLoaded)
        return;
    model->keepLoaded = false;
    // With users left the data stays, and the last releaseModel unloads it.
    if (model->useCount < 1)
        model->unload();
}

void refreshModelLightingHigh()
{
    for (auto& entry : modelCache()) {
        if (!modelPerPixelLighting())
            continue;
        ModelData& model = *entry.second;
        // An unloaded model has levelCount 0, so its null level pointers are not touched.
        for (int32_t i = 0; i < model.levelCount; ++i)
            model.levels[i]->refreshLightingHigh();
    }
}

void refreshModelLightingLow()
{
    for (auto& entry : modelCache()) {
        ModelData& model = *entry.second;
        for (int32_t i = 0; i < model.levelCount; ++i)
            model.levels[i]->refreshLightingLow();
    }
}

void onModelCacheDestroy(Event* /*event*/)
{
    // Deletes the models whatever their use counts, so no pointer obtained from the cache may be
    // used afterwards.
    modelCache().clear();
}

void onModelCacheReleaseGraphics(Event* /*event*/)
{
    // Use counts and keepLoaded survive the unload; the restore handler reads them to choose what
    // to load again.
    for (auto& entry : modelCache())
        entry.second->unload();
}

void onModelCacheRestoreGraphics(Event* /*event*/)
{
    for (auto& entry : modelCache()) {
        ModelData& model = *entry.second;
        if (model.keepLoaded || model.useCount > 0)
            model.load();
    }
}
