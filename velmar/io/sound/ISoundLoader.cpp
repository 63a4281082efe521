/*
 * Loads whole WAV effects from the resources into malloc'd PCM and gives empty answers for
 * streaming, which the platform loader overrides. loadWavFile reads the file into memory, has its
 * header parsed, accepts only the formats it can label and copies the samples out. The size,
 * format and frequency outputs are written only on success.
 */
#include "velmar/io/sound/ISoundLoader.h"

#include <cstdlib>
#include <cstring>

#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/io/Files.h"
#include "velmar/io/VelmarReadFile.h"
#include "velmar/io/sound/AudioFileHeaders.h"
#include "velmar/io/sound/SoundFormat.h"

ISoundLoader::~ISoundLoader() = default;

bool ISoundLoader::openAudioFile(const std::string&)
{
    return false;
}

void ISoundLoader::closeAudioFile() {}

void* ISoundLoader::getAudioData(int32_t&, int32_t&, int32_t&, int32_t)
{
    return nullptr;
}

void* ISoundLoader::loadWavFile(const std::string& name, int32_t& size, int32_t& format, int32_t& frequency)
{
    if (getFileExtension(name) != "wav")
        return nullptr;
    VelmarReadFile file(name, LocationResources);
    if (file.isClosed) {
        logError(__FILE__, __func__, __LINE__, "cannot read sound file %s", name.c_str());
        return nullptr;
    }

    WavLayout layout;
    std::string error;
    WavLayoutRules rules; // at most four chunks before "fmt " and before "data", no pad bytes
    if (!parseWavLayout(memoryByteReader(file.data, static_cast<uint64_t>(file.size)), static_cast<uint64_t>(file.size),
                        rules, layout, error)) {
        logError(__FILE__, __func__, __LINE__, "refused sound file %s: %s", name.c_str(), error.c_str());
        return nullptr;
    }
    if (layout.audioFormat != 1) {
        logError(__FILE__, __func__, __LINE__, "refused sound file %s: audio format %u is not PCM", name.c_str(),
                 unsigned(layout.audioFormat));
        return nullptr;
    }
    if (layout.bitsPerSample != 8 && layout.bitsPerSample != 16) {
        logError(__FILE__, __func__, __LINE__, "refused sound file %s: %u bits per sample (8 or 16 only)",
                 name.c_str(), unsigned(layout.bitsPerSample));
        return nullptr;
    }
    // An empty data chunk is refused here because malloc of zero bytes may return null, which
    // would be reported as a lack of memory.
    if (layout.dataSize == 0) {
        logError(__FILE__, __func__, __LINE__, "refused sound file %s: no samples", name.c_str());
        return nullptr;
    }

    void* pcm = std::malloc(layout.dataSize);
    if (!pcm) {
        logError(__FILE__, __func__, __LINE__, "out of memory for sound file %s", name.c_str());
        return nullptr;
    }
    // The copy is needed because file frees its bytes on return. It relies on parseWavLayout
    // having refused a data chunk that runs past the end.
    std::memcpy(pcm, file.data + layout.dataOffset, layout.dataSize);
    size = static_cast<int32_t>(layout.dataSize);
    frequency = static_cast<int32_t>(layout.sampleRate);
    if (layout.bitsPerSample == 16)
        format = layout.channels == 1 ? SoundFormatMono16 : SoundFormatStereo16;
    else
        format = layout.channels == 1 ? SoundFormatMono8 : SoundFormatStereo8;
    return pcm;
}

bool ISoundLoader::isOtherAudioPlaying()
{
    return false;
}

bool ISoundLoader::hasStreamFile(const std::string& name)
{
    // The question is always about the ".caf" file of that base name, whatever extension the
    // caller passed.
    return resourceExists(getFileBaseName(name) + ".caf");
}
