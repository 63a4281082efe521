// A tiny program over the data store and its device file, so that tests can
// check what survives from one process to the next.
//
//   data_store_probe DIR [--plain] [--die-before FILE] COMMAND...
//
// Commands: set SECTION NAME VALUE, int SECTION NAME NUMBER (SECTION "-" is
// none), begin, end, secure KEY NUMBER, dump (every entry as "key=value"),
// getsecure KEY. --plain saves without compression, as the game does;
// --die-before FILE ends the process at once just before FILE would be
// renamed into place (a crash in the middle of a save).

#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/Files.h"
#include "velmar/io/IOSPluginDataManager.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string dieBefore;

bool dieHook(const std::string& path)
{
    if (endsWith(path, "/" + dieBefore))
        _exit(86);
    return true;
}

std::string sectionArgument(const char* text)
{
    return std::strcmp(text, "-") == 0 ? std::string() : std::string(text);
}

int usage()
{
    std::fprintf(stderr, "usage: data_store_probe DIR [--plain] [--die-before FILE] COMMAND...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    int next = 2;
    while (next < argc && std::strncmp(argv[next], "--", 2) == 0) {
        if (std::strcmp(argv[next], "--plain") == 0) {
            dataCompressionEnabled = false;
            ++next;
        } else if (std::strcmp(argv[next], "--die-before") == 0 && next + 1 < argc) {
            dieBefore = argv[next + 1];
            atomicWriteHook = &dieHook;
            next += 2;
        } else {
            return usage();
        }
    }

    documentsDirectory = userDocumentsDirectory(argv[1]);
    registerDataManagerPlugin();
    dispatchGlobalEvent(6);
    dispatchGlobalEvent(7);
    dispatchGlobalEvent(1);

    int status = 0;
    while (next < argc && status == 0) {
        std::string command = argv[next];
        int left = argc - next - 1;
        if (command == "set" && left >= 3) {
            setDataString(argv[next + 2], argv[next + 3], sectionArgument(argv[next + 1]));
            next += 4;
        } else if (command == "int" && left >= 3) {
            setDataInt(argv[next + 2], toInt(argv[next + 3]), sectionArgument(argv[next + 1]));
            next += 4;
        } else if (command == "begin") {
            beginDataBatch();
            next += 1;
        } else if (command == "end") {
            endDataBatch();
            next += 1;
        } else if (command == "secure" && left >= 2) {
            setSecureInt(argv[next + 1], toInt(argv[next + 2]));
            next += 3;
        } else if (command == "getsecure" && left >= 1) {
            std::printf("secure %s=%d\n", argv[next + 1], getSecureInt(argv[next + 1]));
            next += 2;
        } else if (command == "dump") {
            for (const auto& entry : dataEntries)
                std::printf("%s=%s\n", entry.first.c_str(), entry.second.c_str());
            next += 1;
        } else {
            status = usage();
        }
    }

    dispatchGlobalEvent(2);
    dispatchGlobalEvent(3);
    return status;
}
