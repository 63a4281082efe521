// The model generator: builds every model of the model manifest from
// primitives and writes it, with its descriptor, in the engine's binary
// model format; and draws the models' contact-sheet pages.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/manifest/ContentManifest.h"
#include "tools/modelgen/ContactSheet.h"
#include "tools/modelgen/ContentModels.h"
#include "tools/modelgen/ModelManifest.h"

namespace {

const char* const usage =
    "usage: modelgen <models manifest> <directory>\n"
    "           checks the manifest against the models built and writes them into the directory\n"
    "       modelgen --contact-sheet <models manifest> <resource directory> <output directory>\n"
    "           draws every model of the manifest, loaded from the resources, from two sides into PNG pages\n";

// Returns the exit status, so that main can report and leave in one statement.
int fail(const std::string& message)
{
    std::fprintf(stderr, "modelgen: %s\n", message.c_str());
    return 1;
}

}  // namespace

// Exits with 2 for wrong usage, 1 for a failure and 0 on success.
int main(int argc, char** argv)
{
    bool sheet = argc == 5 && std::string(argv[1]) == "--contact-sheet";
    if (argc != 3 && !sheet) {
        std::fputs(usage, stderr);
        return 2;
    }
    ContentManifest manifest;
    std::vector<std::string> errors;
    // References are checked only after a successful load, and just the first error is shown.
    if (!manifest.load(argv[sheet ? 2 : 1], &errors) || !manifest.checkReferences(&errors))
        return fail(errors.empty() ? std::string("the manifest cannot be read") : errors.front());
    std::string error;
    if (sheet) {
        std::vector<std::string> pages;
        if (!writeModelContactSheets(manifest.filesOf("modelgen"), argv[3], argv[4], pages, error))
            return fail(error);
        for (const std::string& page : pages)
            std::printf("%s\n", page.c_str());
        return 0;
    }
    std::vector<std::string> problems;
    // Checked before anything is written, so a mismatch leaves the directory untouched.
    if (!checkModelManifest(manifest, problems)) {
        for (const std::string& problem : problems)
            std::fprintf(stderr, "modelgen: %s: %s\n", argv[1], problem.c_str());
        return 1;
    }
    // The file name is appended directly, so the slash must be there. An empty argument stays
    // empty and gives paths relative to the working directory.
    std::string directory = argv[2];
    if (!directory.empty() && directory.back() != '/')
        directory += '/';
    // Stops at the first failure; files written before it stay.
    for (const std::string& file : contentModelFiles()) {
        ModelSource source;
        if (!buildContentModel(file, source, error) || !writeModelFiles(source, directory + file, error))
            return fail(error);
    }
    return 0;
}
