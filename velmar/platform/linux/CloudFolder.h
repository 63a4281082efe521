#pragma once

#include <string>
#include <vector>

// The folder that stands for the platform's per-user cloud container: its
// "Documents" folder holds the cloud save and the mirrored documents. Two data
// directories sharing one folder are two devices of one player. File dates are
// modification times in seconds since 1970 (millisecond resolution).
namespace CloudFolder {

// The setting "cloudFolder" when not empty, else $XDG_DATA_HOME/cindervale/cloud,
// else ~/.local/share/cindervale/cloud. No trailing "/".
std::string containerPath();
// containerPath() + "/Documents/".
std::string documentsPath();
// Whether the container's "Documents" folder exists or could be made.
bool prepare();
// The plain file names of the "Documents" folder, sorted; none when it can't be read.
std::vector<std::string> listDocuments();
// 0 when the file does not exist.
double modificationDate(const std::string& path);
// False (with errorText set) when the file can't be read; an empty file reads as no bytes.
bool readFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& errorText);
// Replaces the file whole (a temporary file renamed over it); false with errorText set.
bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes, std::string& errorText);
bool removeFile(const std::string& path);
// A name from the synced set must stay a plain name inside the folder.
bool isPlainFileName(const std::string& name);

}  // namespace CloudFolder
