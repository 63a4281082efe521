/*
 * Decodes music files into chunks of 16-bit PCM for the stream service and swaps this loader in
 * and out on global events. A caller claims the loader with openAudioFile, asks getAudioData for
 * chunks by index and gives the claim back with closeAudioFile; a missed close would leave the
 * next opener waiting. Between chunks only the path and extension are kept: each getAudioData call
 * checks the header, opens the file, seeks, reads and closes again. Creating the loader also sets
 * up the audio session, whose interruptions suspend and resume the current engine.
 */
#include "velmar/io/sound/IOSPluginSoundLoader.h"

#include <sndfile.h>
#include <unistd.h>

#include <cstdlib>

#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/io/Files.h"
#include "velmar/io/VelmarReadFileHandle_File.h"
#include "velmar/io/sound/AudioFileHeaders.h"
#include "velmar/io/sound/AudioSession.h"
#include "velmar/io/sound/ISoundEngine.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/io/sound/SoundFormat.h"
#include "velmar/io/sound/SoundPlatformHooks.h"

namespace {

#define LOADER_ERROR(...) logError(__FILE__, __func__, __LINE__, __VA_ARGS__)

// Walks the container's chunks against the file length before libsndfile sees it.
bool checkStreamFileHeader(const std::string& path, bool caf, std::string& error)
{
    VelmarReadFileHandle_File handle;
    if (!handle.open(path)) {
        error = "cannot open the file";
        return false;
    }
    const uint64_t length = static_cast<uint64_t>(handle.size);
    AudioByteReader read = [&handle, length](uint64_t offset, void* out, uint32_t count) {
        // Subtracting instead of adding keeps the test free of overflow. With a length of 100, a
        // read of 4 bytes at offset 98 fails because only 2 are left.
        if (offset > length || count > length - offset)
            return false;
        handle.seek(static_cast<int>(offset), 0);
        return handle.read(out, static_cast<int>(count)) == static_cast<int>(count);
    };
    if (caf) {
        CafLayout layout;
        return parseCafLayout(read, length, layout, error);
    }
    // Only the verdict matters here; the layout is thrown away, since libsndfile reads the header
    // again for itself.
    WavLayout layout;
    WavLayoutRules rules;
    rules.maxSkippedChunks = 1 << 20; // the file length bounds the walk
    rules.padOddChunks = true;
    return parseWavLayout(read, length, rules, layout, error);
}

void installPlatformLoader(Event*)
{
    // setSoundLoader takes ownership and deletes the loader it replaces.
    setSoundLoader(new IOSPluginSoundLoader());
}

void removePlatformLoader(Event*)
{
    // Null deletes the installed loader, whose destructor closes an open file; getSoundLoader then
    // falls back to the default one.
    setSoundLoader(nullptr);
}

struct PlatformLoaderRegistration {
    PlatformLoaderRegistration()
    {
        addGlobalEventListener(6, FunctorWrapper(&installPlatformLoader));
        addGlobalEventListener(2, FunctorWrapper(&removePlatformLoader));
    }
    ~PlatformLoaderRegistration()
    {
        removeGlobalEventListener(6, FunctorWrapper(&installPlatformLoader));
        removeGlobalEventListener(2, FunctorWrapper(&removePlatformLoader));
    }
};

} // namespace

void registerPlatformSoundLoaderPlugin()
{
    // A function-local static is built on the first call, so this works from another file's static
    // constructor whatever the initialization order, and further calls add nothing.
    static PlatformLoaderRegistration registration;
}

void onSoundSessionInterruption(bool begins)
{
    if (begins)
        getSoundEngine()->suspend();
    else if (isSoundApplicationActive())
        getSoundEngine()->resume();
}

IOSPluginSoundLoader::IOSPluginSoundLoader()
{
    AudioSession& session = AudioSession::shared();
    // The listener is a free function that looks up the engine at each call, so it stays valid
    // after this loader is deleted.
    session.initialize(&onSoundSessionInterruption);
    session.setCategory(AudioSession::CategoryAmbientSound);
    session.setActive(true);
}

IOSPluginSoundLoader::~IOSPluginSoundLoader()
{
    closeAudioFile();
}

bool IOSPluginSoundLoader::openAudioFile(const std::string& name)
{
    bool expected = false;
    // A failed exchange stores the value it found, true, in expected. Without the reset to false
    // the next try would match a claim held by another thread and succeed. Waiting threads retry
    // about every 100 microseconds.
    while (!fileClaimed.compare_exchange_weak(expected, true)) {
        expected = false;
        usleep(100);
    }
    // The shared fields are written only once the claim is held, and a refused extension must
    // release it again, or later opens would wait forever.
    openFileExtension = getFileExtension(name);
    if (openFileExtension != "caf" && openFileExtension != "wav") {
        LOADER_ERROR("IPhoneOSAudioManager::openAudioFile: Error, must be .caf or .wav");
        openFileExtension.clear();
        fileClaimed = false;
        return false;
    }
    // Only the path is stored; whether the file exists and is readable first shows in
    // getAudioData.
    openFileUrl = std::make_unique<std::string>(resourceRoot + "/" + name);
    return openFileUrl != nullptr;
}

void IOSPluginSoundLoader::closeAudioFile()
{
    // A call with no file open does nothing, which lets the destructor call this unconditionally.
    if (!openFileUrl)
        return;
    openFileExtension.clear();
    openFileUrl.reset();
    // The claim goes last: released earlier, another thread could set its own path and have it
    // wiped here.
    fileClaimed = false;
}

// Returns one malloc'd chunk that the caller must free. The three outputs are written only on
// success. Null stands for both the end of the file and a failure; the end logs nothing.
void* IOSPluginSoundLoader::getAudioData(int32_t& size, int32_t& format, int32_t& frequency, int32_t chunkIndex)
{
    if (!openFileUrl) {
        LOADER_ERROR("IPhoneOSAudioManager::getAudioData: Error, no file is opened. Call openAudioFile first.");
        return nullptr;
    }
    int fileType = 0;
    if (openFileExtension == "caf")
        fileType = SF_FORMAT_CAF;
    else if (openFileExtension == "wav")
        fileType = SF_FORMAT_WAV;
    else {
        LOADER_ERROR("IPhoneOSAudioManager::getAudioData: non supported audio type, use .caf or .wav");
        return nullptr;
    }
    if (chunkIndex < 0)
        return nullptr;

    const std::string& path = *openFileUrl;
    std::string headerError;
    if (!checkStreamFileHeader(path, fileType == SF_FORMAT_CAF, headerError)) {
        LOADER_ERROR("refused sound file %s: %s", path.c_str(), headerError.c_str());
        LOADER_ERROR("IPhoneOSAudioManager::getAudioData: AudioFileOpenURL FAILED, Error = %ld",
                     static_cast<long>(SF_ERR_MALFORMED_FILE));
        return nullptr;
    }
    // libsndfile expects a zeroed format field when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        LOADER_ERROR("IPhoneOSAudioManager::getAudioData: AudioFileOpenURL FAILED, Error = %ld",
                     static_cast<long>(sf_error(nullptr)));
        return nullptr;
    }
    if ((info.format & SF_FORMAT_TYPEMASK) != fileType) {
        // The checked header and what the decoder found must be the same container.
        LOADER_ERROR("IPhoneOSAudioManager::getAudioData: ExtAudioFileOpenURL FAILED, Error = %ld",
                     static_cast<long>(SF_ERR_UNRECOGNISED_FORMAT));
        sf_close(file);
        return nullptr;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        LOADER_ERROR("IPhoneOSAudioManager::getAudioData: "
                     "ExtAudioFileGetProperty(kExtAudioFileProperty_FileDataFormat) FAILED, Error = %ld",
                     static_cast<long>(SF_ERR_MALFORMED_FILE));
        sf_close(file);
        return nullptr;
    }
    if (info.frames < 0) {
        LOADER_ERROR("IPhoneOSAudioManager::getAudioData: "
                     "ExtAudioFileGetProperty(kExtAudioFileProperty_FileLengthFrames) FAILED, Error = %ld",
                     static_cast<long>(SF_ERR_MALFORMED_FILE));
        sf_close(file);
        return nullptr;
    }

    // Chunk 2 starts at frame 65536, so a file of 70000 frames yields 4464 frames there, which is
    // 17856 bytes in stereo. Chunk 3 would start at 98304, past the end, and gives null.
    const sf_count_t start = static_cast<sf_count_t>(kChunkFrames) * chunkIndex;
    if (start >= info.frames || sf_seek(file, start, SEEK_SET) < 0) {
        sf_close(file);
        return nullptr;
    }
    const int bytesPerFrame = 2 * info.channels;
    // Room for a full chunk is allocated even if fewer frames remain; size reports what was really
    // read.
    auto* pcm = static_cast<short*>(std::malloc(static_cast<size_t>(kChunkFrames) * bytesPerFrame));
    if (!pcm) {
        sf_close(file);
        return nullptr;
    }
    sf_count_t frames = sf_readf_short(file, pcm, kChunkFrames);
    // The error has to be fetched before sf_close, which invalidates the handle.
    int readError = sf_error(file);
    sf_close(file);
    if (readError != SF_ERR_NO_ERROR || frames < 0) {
        LOADER_ERROR("IPhoneOSAudioManager::getAudioData: ExtAudioFileRead FAILED, Error = %ld",
                     static_cast<long>(readError));
        std::free(pcm);
        return nullptr;
    }
    if (frames == 0) {
        std::free(pcm);
        return nullptr;
    }
    size = static_cast<int32_t>(frames * bytesPerFrame);
    format = info.channels > 1 ? SoundFormatStereo16 : SoundFormatMono16;
    frequency = info.samplerate;
    return pcm;
}

bool IOSPluginSoundLoader::isOtherAudioPlaying()
{
    // While a movie plays, the saved flag answers instead of the session, so a change in the
    // session during the movie does not affect playMusic.
    if (isMoviePlayingForSound())
        return otherAudioPlayingAtMovieStart;
    return AudioSession::shared().isOtherAudioPlaying();
}

bool IOSPluginSoundLoader::hasStreamFile(const std::string& name)
{
    // Stricter than openAudioFile: a ".wav" name can be opened for chunks but is not offered as a
    // stream, so playMusic turns it down.
    return getFileExtension(name) == "caf" && resourceExists(name);
}
