/*
 * Resolves names to paths in the resource, documents or absolute location, and lists, checks,
 * reads, writes and replaces files there. Resource lookups are answered from an index of names
 * built when the root is set, while document names are checked by documentPath before they are
 * joined to their directory. Whole-file reads and plain writes go through the Velmar file classes.
 * Replacing a file atomically and moving a damaged one aside use system calls directly, because
 * they depend on how rename, link and flushing behave.
 */
#include "velmar/io/Files.h"

#include "velmar/engine/core/ErrorLog.h"
#include "velmar/io/ResourceVariants.h"
#include "velmar/io/VelmarReadFile.h"
#include "velmar/io/VelmarReadFileHandle_File.h"
#include "velmar/io/VelmarWriteFile.h"
#include "velmar/io/images/PvrTextureLoader.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

std::string resourceRoot = "/";
std::string documentsDirectory = "/";
std::set<std::string> resourceIndex;
bool (*atomicWriteHook)(const std::string& path) = nullptr;

namespace {

using DirectoryId = std::pair<dev_t, ino_t>;

// Adds the entries of one directory to out, keyed by bare name, so with descend a name found in
// two directories keeps the one listed last. ancestors holds the device and inode of the
// directories being listed, from the top down to this one.
void listInto(const std::string& path, bool descend, std::map<std::string, std::string>& out,
              std::vector<DirectoryId>& ancestors)
{
    std::string dir = path;
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    DIR* handle = opendir(dir.c_str());
    if (!handle)
        return;
    struct stat self;
    if (descend && stat(dir.c_str(), &self) == 0)
        ancestors.emplace_back(self.st_dev, self.st_ino);
    while (struct dirent* entry = readdir(handle)) {
        std::string name = entry->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        std::string full = dir + name;
        // Names with a '.' are taken as files without asking the file system; the others need stat
        // to tell a directory from a file.
        if (name.find('.') == std::string::npos) {
            struct stat status;
            if (stat(full.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
                if (!descend)
                    continue;
                // A link back up the tree would list forever.
                DirectoryId id(status.st_dev, status.st_ino);
                bool seen = false;
                // Compares with the open directories only, so a directory reached by two separate
                // routes is still listed twice.
                for (const DirectoryId& a : ancestors)
                    seen = seen || a == id;
                if (!seen)
                    listInto(full, true, out, ancestors);
                continue;
            }
        }
        out[name] = full;
    }
    closedir(handle);
    if (descend && !ancestors.empty())
        ancestors.pop_back();
}

bool isDirectory(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Creates each missing level in turn, for the owner only. For "/a/b" it makes "/a" at the second
// slash and "/a/b" at the end of the string, which is why the loop runs one step past the last
// byte.
bool makeDirectories(const std::string& path)
{
    std::string partial;
    for (size_t i = 0; i <= path.size(); ++i) {
        // An existing entry is accepted here even if it is a plain file; the final isDirectory
        // call turns that into false.
        if ((i == path.size() || path[i] == '/') && !partial.empty() && mkdir(partial.c_str(), 0700) != 0 &&
            errno != EEXIST && !isDirectory(partial))
            return false;
        if (i < path.size())
            partial += path[i];
    }
    return isDirectory(path);
}

} // namespace

void setResourceRoot(const std::string& path)
{
    resourceRoot = path;
    // Building only inserts, so the old root's names must go first.
    resourceIndex.clear();
    buildResourceIndex();
    invalidateVariantIndex();
}

void buildResourceIndex()
{
    // While the root is still the initial "/", the file system's top directory is not indexed.
    if (resourceRoot == "/" || resourceRoot == "//")
        return;
    for (const auto& entry : listDirectory(resourceRoot, false))
        resourceIndex.insert(entry.first);
}

std::string userDocumentsDirectory(const std::string& overridePath)
{
    std::string dir = overridePath;
    if (dir.empty()) {
        const char* dataHome = std::getenv("XDG_DATA_HOME");
        // Relative values are invalid and ignored.
        if (dataHome && dataHome[0] == '/') {
            dir = dataHome;
        } else {
            const char* home = std::getenv("HOME");
            // An empty HOME counts as unset; the home directory then comes from the user database.
            if (!home || !home[0]) {
                const passwd* user = getpwuid(getuid());
                home = user ? user->pw_dir : nullptr;
            }
            dir = std::string(home ? home : "") + "/.local/share";
        }
        dir += "/cindervale";
    }
    makeDirectories(dir);
    if (dir.back() != '/')
        dir += '/';
    return dir;
}

std::map<std::string, std::string> listDirectory(const std::string& path, bool descend)
{
    std::map<std::string, std::string> out;
    std::vector<DirectoryId> ancestors;
    listInto(path, descend, out, ancestors);
    return out;
}

// Checks the name part by part between slashes. "a/../b" is refused at its second part, while
// "a..b" passes because no part equals "..".
bool isSafeDocumentName(const std::string& name)
{
    // System calls stop at a zero byte, so the path opened would differ from the name checked.
    if (name.find('\0') != std::string::npos || (!name.empty() && name[0] == '/'))
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

bool documentPath(const std::string& name, std::string& outPath)
{
    if (!isSafeDocumentName(name)) {
        logError(__FILE__, __func__, __LINE__, "refused document name \"%s\" outside the documents directory",
                 name.c_str());
        // Cleared so that a caller can't go on with a path left from an earlier call.
        outPath.clear();
        return false;
    }
    outPath = documentsDirectory + name;
    return true;
}

bool fileExistsAtPath(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

bool fileExistsInDocuments(const std::string& name)
{
    std::string path;
    return documentPath(name, path) && fileExistsAtPath(path);
}

bool resourceExists(const std::string& name)
{
    // Looks in the index, not on the disk: a file added later is missed until the index is
    // rebuilt, and names in subdirectories are not in it.
    return resourceIndex.count(name) != 0;
}

bool fileExists(const std::string& name, int location)
{
    switch (location) {
    case LocationResources: return resourceExists(name);
    case LocationDocuments: return fileExistsInDocuments(name);
    case LocationAbsolute: return fileExistsAtPath(name);
    default: return false;
    }
}

bool removeFile(const std::string& path)
{
    return std::remove(path.c_str()) == 0;
}

std::string moveDamagedFileAside(const std::string& path)
{
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    char stamp[32] = "0";
    if (gmtime_r(&now, &utc))
        std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = path + ".damaged-" + stamp;
    // The first try uses the plain stamped name, the second adds "-2", and so on; after 1000 taken
    // names the file stays where it is.
    for (int n = 1; n <= 1000; ++n) {
        std::string target = n == 1 ? base : base + "-" + std::to_string(n);
        // The kernel checks and renames in one step, so a file created meanwhile under the target
        // name is not overwritten.
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno == EEXIST)
            continue;
        // File systems without the no-replace flag: a hard link fails on an
        // existing name as well.
        if ((errno == EINVAL || errno == ENOSYS) && link(path.c_str(), target.c_str()) == 0) {
            if (unlink(path.c_str()) == 0)
                return target;
            // The old name could not be removed, so the new link is taken away again and the file
            // keeps its one name.
            unlink(target.c_str());
            return std::string();
        }
        // errno may now come from link: a taken name leads to the next number, any other error
        // ends the attempts.
        if (errno != EEXIST)
            return std::string();
    }
    return std::string();
}

DataBuffer readWholeFile(const std::string& name, int location)
{
    DataBuffer result;
    VelmarReadFile file(name, location);
    if (file.isClosed || file.size == 0)
        return result;
    // The receiver frees the bytes, so the buffer must be detached before file goes out of scope.
    file.detachBuffer();
    result.data = file.data;
    result.size = file.size;
    result.capacity = file.size;
    return result;
}

int loadPvrTextureFile(const std::string& name, int location, uint32_t* textureName, PvrTextureInfo* info,
                       bool allowDecompression, int skipLevels)
{
    VelmarReadFile file(name, location);
    if (file.isClosed)
        return kPvrUnreadable;
    return loadPvrTextureFromMemory(file.data, static_cast<size_t>(file.size), textureName, info, allowDecompression,
                                    skipLevels);
}

bool writeWholeFile(const std::string& path, const void* bytes, int count)
{
    VelmarWriteFile file;
    if (!file.open(path))
        return false;
    file.writeBytes(bytes, count);
    return file.close();
}

bool copyFile(const std::string& sourcePath, const std::string& targetPath)
{
    // The source is opened first, so a missing one leaves the target untouched.
    VelmarReadFile source(sourcePath, LocationAbsolute);
    if (source.isClosed)
        return false;
    VelmarWriteFile target;
    if (!target.open(targetPath))
        return false;
    target.writeBytes(source.data, source.size);
    return target.close();
}

bool writeFileAtomically(const std::string& path, const void* bytes, int count, unsigned mode)
{
    // A null pointer is accepted with a count of 0, which writes an empty file.
    if (path.empty() || count < 0 || (count > 0 && !bytes))
        return false;
    // The temporary file lies in the same directory because rename can't cross file systems.
    // mkostemp fills in the X's in place, hence the writable, zero-terminated copy.
    std::string temp = path + ".tmpXXXXXX";
    std::vector<char> tempName(temp.begin(), temp.end());
    tempName.push_back('\0');
    int fd = mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // mkostemp creates the file with mode 0600, and fchmod, unlike open, is not reduced by the
    // umask.
    bool ok = fchmod(fd, static_cast<mode_t>(mode)) == 0;
    const char* next = static_cast<const char*>(bytes);
    size_t left = static_cast<size_t>(count);
    // write may take fewer bytes than asked, so the loop goes on with the rest, and an interrupted
    // call is repeated.
    while (ok && left > 0) {
        ssize_t written = ::write(fd, next, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            ok = false;
            break;
        }
        next += written;
        left -= static_cast<size_t>(written);
    }
    // The content has to reach the disk before the rename, or a crash could leave the final name
    // on incomplete data.
    ok = ok && fsync(fd) == 0;
    // close stands first so that it runs even after an earlier failure.
    ok = ::close(fd) == 0 && ok;
    if (ok && atomicWriteHook && !atomicWriteHook(path))
        ok = false;
    if (ok && std::rename(tempName.data(), path.c_str()) != 0)
        ok = false;
    if (!ok) {
        unlink(tempName.data());
        return false;
    }
    // The rename is only durable once the directory itself is flushed.
    size_t slash = path.rfind('/');
    // "saves/a.dat" gives "saves", "a.dat" gives "." and "/a.dat" gives "/".
    std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        // Its outcome doesn't change the answer, as the new content is already in place under the
        // path.
        fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

std::unique_ptr<VelmarReadFileHandle_File> openReadFileHandle(const std::string& name, int location)
{
    std::string path;
    switch (location) {
    case LocationResources: path = resourceRoot + name; break;
    case LocationDocuments: break;
    case LocationAbsolute: path = name; break;
    default: return nullptr;
    }
    auto handle = std::make_unique<VelmarReadFileHandle_File>();
    // An unsafe document name gives a handle that is not open.
    if (location != LocationDocuments || documentPath(name, path))
        handle->open(path);
    return handle;
}
