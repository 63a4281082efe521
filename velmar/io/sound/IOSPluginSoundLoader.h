#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "velmar/io/sound/ISoundLoader.h"

// The platform loader: streams ".caf" (and ".wav") music in chunks of 32768
// sample frames of 16-bit interleaved PCM at the file's own rate. Decoding
// goes through libsndfile; the file's header is checked by our own walker
// first, so a truncated or lying header is refused with a clear error.
class IOSPluginSoundLoader : public ISoundLoader {
public:
    static constexpr int32_t kChunkFrames = 0x8000;

    IOSPluginSoundLoader();
    ~IOSPluginSoundLoader() override;

    std::string openFileExtension;
    std::unique_ptr<std::string> openFileUrl; // the open file's path; none when no file is open

    // Waits until no other file is open: the stream thread and a first fill take turns.
    bool openAudioFile(const std::string& name) override;
    void closeAudioFile() override;
    void* getAudioData(int32_t& size, int32_t& format, int32_t& frequency, int32_t chunkIndex) override;
    bool isOtherAudioPlaying() override;
    bool hasStreamFile(const std::string& name) override;

private:
    std::atomic<bool> fileClaimed{false};
};

// The audio session's interruption listener: suspends the engine when an
// interruption begins; resumes it at the end only while the application is active.
void onSoundSessionInterruption(bool begins);

// Adds, once, the listeners that install this loader on global event 6 and
// the default one again on global event 2.
void registerPlatformSoundLoaderPlugin();
