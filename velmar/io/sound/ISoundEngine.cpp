/*
 * Implements the silent base engine, the stream service's pass and the deletion of sound data. A
 * pass snapshots chunk requests under the engine lock, decodes them through the current loader
 * without it, then retakes the lock to deliver. Sound data can be deleted during decoding, so each
 * request holds a weak reference that is checked again before delivery.
 */
#include "velmar/io/sound/ISoundEngine.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "velmar/engine/core/ReferenceBase.h"
#include "velmar/io/sound/ISoundData.h"
#include "velmar/io/sound/ISoundLoader.h"
#include "velmar/io/sound/Sound.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

constexpr int kMaxStreamRequestsPerPass = 8;

struct DecodedChunk {
    void* pcm = nullptr;
    int32_t size = 0;
    int32_t format = 0;
    int32_t frequency = 0;
};

struct StreamRequest {
    ReferenceBase data; // cleared if the data is deleted while decoding
    std::string name;
    int32_t position = 0;
    int32_t count = 0;
    bool loop = false;
    bool ended = false;
    std::vector<DecodedChunk> chunks;
};

void freeChunks(std::vector<DecodedChunk>& chunks)
{
    for (DecodedChunk& chunk : chunks)
        std::free(chunk.pcm);
    chunks.clear();
}

// Reads the request's chunks from an open file. A looping request wraps to
// chunk 0 once per pass, so a file with no data cannot spin here.
void decodeRequest(ISoundLoader& loader, StreamRequest& request)
{
    // Suppose a file has 6 chunks and 4 are wanted from position 5. A looping request gets chunks
    // 5, 0, 1 and 2 and leaves position at 3; one that does not loop gets chunk 5 alone and leaves
    // it at 6. Both have ended set, so with looping it means the end was met, not that decoding
    // stopped.
    bool restarted = false;
    while (static_cast<int32_t>(request.chunks.size()) < request.count) {
        DecodedChunk chunk;
        chunk.pcm = loader.getAudioData(chunk.size, chunk.format, chunk.frequency, request.position);
        if (chunk.pcm) {
            request.chunks.push_back(chunk);
            request.position += 1;
            continue;
        }
        request.ended = true;
        if (!request.loop || restarted)
            break;
        restarted = true;
        request.position = 0;
    }
}

} // namespace

ISoundEngine::~ISoundEngine()
{
    deleteAllSoundData();
}

ISoundData* ISoundEngine::createSoundData(const std::string&)
{
    return nullptr;
}

void ISoundEngine::suspend() {}

void ISoundEngine::resume() {}

void ISoundEngine::setListenerPosition(float, float, float) {}

void ISoundEngine::setListenerOrientation(float, float, float, float, float, float) {}

void ISoundEngine::update(bool) {}

void ISoundEngine::updateStreams()
{
    if (soundsSuspended)
        return;

    // Requests sit behind pointers because the weak reference is linked into the data's list;
    // growing the vector must not move them.
    std::vector<std::unique_ptr<StreamRequest>> requests;
    lock.acquire();
    for (auto& [name, data] : soundData) {
        // Each instance first gets the chance to state its need, which may set requestedChunks on
        // the data.
        data->forEachSound(&Sound::requestStreamChunks);
        if (data->requestedChunks <= 0)
            continue;
        auto request = std::make_unique<StreamRequest>();
        request->data.setTarget(data);
        request->name = name;
        request->position = data->streamPosition;
        request->count = data->requestedChunks;
        request->loop = data->requestLoop;
        requests.push_back(std::move(request));
        // Files beyond the limit keep their requestedChunks, so a later pass can take them up.
        if (static_cast<int>(requests.size()) >= kMaxStreamRequestsPerPass)
            break;
    }
    lock.release();
    if (requests.empty())
        return;

    ISoundLoader& loader = *getSoundLoader();
    for (auto& request : requests) {
        if (!loader.openAudioFile(request->name)) {
            // The requests stay set on their files; a later pass serves them.
            lock.acquire();
            // Chunks already decoded for earlier files are dropped too. Nothing is lost, because
            // streamPosition moves only at delivery and the same chunks are decoded again.
            for (auto& r : requests) {
                freeChunks(r->chunks);
                r->data.setTarget(nullptr); // unlinking touches the data's list
            }
            lock.release();
            return;
        }
        decodeRequest(loader, *request);
        loader.closeAudioFile();
    }

    std::vector<DecodedChunk> orphaned;
    lock.acquire();
    for (auto& request : requests) {
        auto* data = static_cast<ISoundData*>(request->data.getTarget());
        // Unlinked here because requests is destroyed after the lock is released, when the data
        // may be going away on another thread.
        request->data.setTarget(nullptr);
        if (!data) {
            orphaned.insert(orphaned.end(), request->chunks.begin(), request->chunks.end());
            request->chunks.clear();
            continue;
        }
        data->streamEnded = request->ended;
        data->streamPosition = request->position;
        for (DecodedChunk& chunk : request->chunks)
            data->addChunk(chunk.pcm, chunk.size, chunk.format, chunk.frequency);
        request->chunks.clear();
        // Cleared only after delivery, so an aborted pass leaves the request standing.
        data->requestedChunks = 0;
    }
    // Still under the lock, so a back end can queue the new chunks in this same pass.
    update(true);
    lock.release();
    freeChunks(orphaned);
}

void ISoundEngine::deleteSoundData(ISoundData* data)
{
    lock.acquire();
    auto it = soundData.find(data->name);
    // The entry goes only if it holds this very object; other data stored under the same name
    // stays. The object itself is deleted either way.
    if (it != soundData.end() && it->second == data)
        soundData.erase(it);
    delete data;
    lock.release();
}

void ISoundEngine::deleteAllSoundData()
{
    lock.acquire();
    while (!soundData.empty()) {
        ISoundData* data = soundData.begin()->second;
        soundData.erase(soundData.begin());
        delete data;
    }
    lock.release();
}
