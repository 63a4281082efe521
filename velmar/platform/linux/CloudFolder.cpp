/*
 * Maps a local directory to the cloud container and does the file work inside it. The paths are
 * worked out again on each call from the setting and the environment, so nothing is cached and a
 * changed setting takes effect at once. prepare makes the folder, while listing and reading cope
 * with its absence. The file functions take full paths and do not check them, so names from
 * elsewhere go through isPlainFileName before they are joined to documentsPath.
 */
#include "velmar/platform/linux/CloudFolder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "velmar/io/Files.h"
#include "velmar/services/ServiceSettings.h"

namespace CloudFolder {

std::string containerPath()
{
    std::string path = getServiceSetting("cloudFolder");
    if (path.empty()) {
        const char* dataHome = std::getenv("XDG_DATA_HOME");
        // A relative XDG_DATA_HOME is ignored, as the base directory specification asks. Without a
        // usable HOME either, the path starts at the working directory.
        if (dataHome && dataHome[0] == '/') {
            path = std::string(dataHome) + "/cindervale/cloud";
        } else {
            const char* home = std::getenv("HOME");
            path = std::string(home && home[0] ? home : ".") + "/.local/share/cindervale/cloud";
        }
    }
    // "/data/cloud//" becomes "/data/cloud", so documentsPath can add its own slash; the size test
    // keeps a lone "/" from becoming empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string documentsPath()
{
    return containerPath() + "/Documents/";
}

bool prepare()
{
    std::error_code error;
    const std::filesystem::path documents(documentsPath());
    std::filesystem::create_directories(documents, error);
    // create_directories returns false for a folder that already exists, so its result can't
    // answer the question and the folder itself is asked.
    return std::filesystem::is_directory(documents, error);
}

std::vector<std::string> listDocuments()
{
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(documentsPath(), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Hidden and half-written files (".tmp" of a replacement) are not documents.
        const size_t temporary = name.rfind(".tmp");
        // A temporary name ends in ".tmp" and six more characters, ten in all:
        // "save.dat.tmpAb12Cd" has 18 characters with ".tmp" at 8, and 8 + 10 = 18, so it is
        // skipped. "notes.tmp" is 9 long with ".tmp" at 5, so it is listed.
        if (name.empty() || name[0] == '.' || (temporary != std::string::npos && name.size() == temporary + 10))
            continue;
        // An error on one entry only leaves that entry out: the increment that follows resets the
        // error before the loop tests it.
        if (it->is_regular_file(error))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

double modificationDate(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return 0.0;
    // Nanoseconds are cut to whole milliseconds, not rounded: 10 s and 123456789 ns give 10123,
    // returned as 10.123.
    const long long milliseconds =
        static_cast<long long>(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    return static_cast<double>(milliseconds) / 1000.0;
}

bool readFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& errorText)
{
    // Cleared first, so a file that can't be opened doesn't leave the caller with earlier
    // contents.
    bytes.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        errorText = std::strerror(errno);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        errorText = "read error";
        bytes.clear();
        return false;
    }
    return true;
}

bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes, std::string& errorText)
{
    // Cleared so that a failure which sets no errno reads "write failed" and not the text of some
    // older error.
    errno = 0;
    if (writeFileAtomically(path, bytes.data(), static_cast<int>(bytes.size())))
        return true;
    errorText = errno != 0 ? std::strerror(errno) : "write failed";
    return false;
}

bool removeFile(const std::string& path)
{
    return ::remove(path.c_str()) == 0;
}

bool isPlainFileName(const std::string& name)
{
    // Refuses ".." anywhere, not just as the whole name, so "a..b" is turned down as well. A NUL
    // is refused because C file calls would end the name there.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos &&
           name.find("..") == std::string::npos;
}

}  // namespace CloudFolder
