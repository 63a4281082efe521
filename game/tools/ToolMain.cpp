// cindervale-tool: headless subcommands over the game's own code.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include "game/items/BuildableObjectCatalogue.h"
#include "game/tools/ContactSheet.h"
#include "game/tools/CatalogueListing.h"
#include "velmar/engine/core/Object.h"

namespace {

const char* const kUsage =
    "usage: cindervale-tool <command> [options]\n"
    "       cindervale-tool --help\n"
    "\n"
    "commands:\n"
    "  catalogue [--player N]   print player N's catalogue table as tab-separated text,\n"
    "                           one row per entry in id order (default: the template\n"
    "                           table, player -1)\n"
    "  contact-sheet DIR [--resources RES]\n"
    "                           write a PNG page per texture into DIR: the texture with its\n"
    "                           frames outlined and each frame enlarged with its name\n"
    "                           (RES: the resource folder, default: resources beside the program)\n";

int usageError(const std::string& error)
{
    std::fprintf(stderr, "cindervale-tool: %s\n%s", error.c_str(), kUsage);
    return 2;
}

// Whole decimal numbers in the int32 range, nothing else.
bool parsePlayer(const char* text, int32_t& player)
{
    if (*text == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return false;
    player = static_cast<int32_t>(value);
    return true;
}

int runCatalogue(const std::vector<std::string>& args)
{
    int32_t player = -1;
    bool playerGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (args[i] == "--player") {
            if (playerGiven)
                return usageError("--player is given twice");
            if (i + 1 >= args.size())
                return usageError("--player needs a player number");
            if (!parsePlayer(args[i + 1].c_str(), player))
                return usageError("--player needs a whole number, not \"" + args[i + 1] + "\"");
            playerGiven = true;
            ++i;
        } else {
            return usageError("catalogue: unknown argument \"" + args[i] + "\"");
        }
    }

    // The template is built first, as when the game loads its content; a
    // player's table is then built over it.
    rebuildBuildableObjectTemplates();
    if (player >= 0)
        createBuildableObjects(player);
    const std::string text = CatalogueListing::table(player);
    BuildableObjectCatalogue::get().destroyAll();
    flushReleasedObjects();

    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "cindervale-tool: catalogue: cannot write the table: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

// The resource folder beside the program, as the game finds it.
std::string defaultResourceDir(const char* program)
{
    std::string path = program;
    char resolved[4096];
    const ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    if (n > 0)
        path.assign(resolved, static_cast<size_t>(n));
    const size_t slash = path.find_last_of('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/resources";
}

int runContactSheet(const std::vector<std::string>& args, const char* program)
{
    std::string output, resources;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (args[i] == "--resources") {
            if (i + 1 >= args.size())
                return usageError("--resources needs a folder");
            resources = args[++i];
        } else if (output.empty() && !args[i].empty() && args[i][0] != '-') {
            output = args[i];
        } else {
            return usageError("contact-sheet: unknown argument \"" + args[i] + "\"");
        }
    }
    if (output.empty())
        return usageError("contact-sheet needs an output folder");
    if (resources.empty())
        resources = defaultResourceDir(program);
    std::error_code made;
    std::filesystem::create_directories(output, made);
    if (made) {
        std::fprintf(stderr, "cindervale-tool: contact-sheet: cannot make %s: %s\n", output.c_str(), made.message().c_str());
        return 1;
    }
    std::vector<std::string> pages, errors;
    const bool ok = ContactSheet::writeTexturePages(resources, output, &pages, &errors);
    for (const std::string& page : pages)
        std::printf("page %s/%s\n", output.c_str(), page.c_str());
    for (const std::string& e : errors)
        std::fprintf(stderr, "cindervale-tool: contact-sheet: %s\n", e.c_str());
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usageError("no command given");
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "catalogue")
        return runCatalogue(args);
    if (command == "contact-sheet")
        return runContactSheet(args, argv[0]);
    return usageError("unknown command \"" + command + "\"");
}
