#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

class VelmarReadFileHandle_File;
struct PvrTextureInfo;

// Where a file name is resolved. Any other code opens nothing.
enum FileLocation : int {
    LocationResources = 0, // relative to resourceRoot
    LocationDocuments = 1, // relative to documentsDirectory
    LocationAbsolute = 2,  // the name is the full path
};

// Names are resolved by plain concatenation, directory then name. Both are
// "/" until start-up sets them; written once before worker threads start.
extern std::string resourceRoot;
extern std::string documentsDirectory;

// File names found directly in the resource root, byte-wise ordered.
extern std::set<std::string> resourceIndex;

// A whole file handed around; the receiver delete[]s data.
struct DataBuffer {
    int capacity = 0; // equal to size
    unsigned char* data = nullptr;
    int size = 0;
};

void setResourceRoot(const std::string& path);
void buildResourceIndex();

// On Linux the player's documents are the data directory: the override
// (--data-dir) when given, else $XDG_DATA_HOME/cindervale, falling back to
// ~/.local/share/cindervale. Created when missing; returned with a trailing "/".
std::string userDocumentsDirectory(const std::string& overridePath = std::string());

// File name -> full path of the entries of a directory. Names starting with
// "." are skipped; a directory is skipped (or, with descend, listed in turn)
// unless its name contains a '.', in which case it is entered like a file.
std::map<std::string, std::string> listDirectory(const std::string& path, bool descend);

// A document name from outside must stay inside the documents directory:
// not absolute, no ".." part and no zero byte.
bool isSafeDocumentName(const std::string& name);
// documentsDirectory + name into outPath; false, with an error line, for an
// unsafe name. Every documents-location call resolves its name through it.
bool documentPath(const std::string& name, std::string& outPath);

bool fileExistsAtPath(const std::string& path);
bool fileExistsInDocuments(const std::string& name);
bool resourceExists(const std::string& name);
bool fileExists(const std::string& name, int location);
bool removeFile(const std::string& path);
// Renames a file that can't be used to "<path>.damaged-<UTC time>" (with "-2",
// "-3", ... after it when that name is taken), so that no later save replaces
// it; never over an existing file. The new path, or empty when it stays.
std::string moveDamagedFileAside(const std::string& path);

// Empty files and failed reads give a null data and zero sizes.
DataBuffer readWholeFile(const std::string& name, int location);
// Reads a .pvr file and hands its bytes and the other arguments to the PVR
// texture loader; 1 when the file cannot be read, else the loader's result.
int loadPvrTextureFile(const std::string& name, int location, uint32_t* textureName, PvrTextureInfo* info,
                       bool allowDecompression, int skipLevels);
bool writeWholeFile(const std::string& path, const void* bytes, int count);
bool copyFile(const std::string& sourcePath, const std::string& targetPath);

// Writes a temporary file beside the path, flushes it to the disk and renames
// it over the path, so that a crash at any moment leaves either the old or the
// new content whole. The file gets exactly the given permission bits.
bool writeFileAtomically(const std::string& path, const void* bytes, int count, unsigned mode = 0644);
// Fault-injection seam for tests: when set, called once the temporary file is
// on the disk, just before the rename; answering false fails the write.
extern bool (*atomicWriteHook)(const std::string& path);

// A handle even when the open failed (test isOpen); none for an unknown location.
std::unique_ptr<VelmarReadFileHandle_File> openReadFileHandle(const std::string& name, int location);
