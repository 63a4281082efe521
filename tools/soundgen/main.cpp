// The sound generator: synthesises every sound that the sound manifest
// names with this tool as its producer, as 16-bit mono PCM through
// libsndfile: .wav for effects, .caf for music and ambient loops.

#include <sndfile.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/manifest/ContentManifest.h"
#include "tools/soundgen/SoundRecipes.h"

namespace {

const char* const usage =
    "usage: soundgen <sounds manifest> <directory>   writes the manifest's soundgen files into the directory\n";

// Written beside the target and renamed over it, so an interrupted build
// leaves no half file under the real name.
bool writeSound(const std::string& path, bool caf, const std::vector<int16_t>& samples, std::string& error)
{
    SF_INFO info{};
    info.samplerate = soundSampleRate;
    info.channels = 1;
    info.format = (caf ? SF_FORMAT_CAF : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
    std::string temporary = path + ".partial";
    SNDFILE* file = sf_open(temporary.c_str(), SFM_WRITE, &info);
    if (!file) {
        error = temporary + ": " + sf_strerror(nullptr);
        return false;
    }
    sf_count_t written = sf_write_short(file, samples.data(), sf_count_t(samples.size()));
    int closed = sf_close(file);
    if (written != sf_count_t(samples.size()) || closed != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        error = path + ": could not be written";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs(usage, stderr);
        return 2;
    }
    ContentManifest manifest;
    std::vector<std::string> errors;
    if (!manifest.load(argv[1], &errors)) {
        for (const std::string& e : errors)
            std::fprintf(stderr, "soundgen: %s\n", e.c_str());
        return 1;
    }
    std::string error;
    std::string directory = argv[2];
    if (!directory.empty() && directory.back() != '/')
        directory += '/';
    for (const std::string& name : manifest.filesOf("soundgen")) {
        SynthesisedSound sound;
        bool caf = name.size() > 4 && name.compare(name.size() - 4, 4, ".caf") == 0;
        if (!synthesiseSound(name, sound, error) || !writeSound(directory + name, caf, sound.samples, error)) {
            std::fprintf(stderr, "soundgen: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
