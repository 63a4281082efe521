#pragma once

#include <map>
#include <string>
#include <vector>

#include "velmar/io/Files.h"

class IDataManagerIO;
class ThreadLock;

// The persistent settings and progress store: one ordered map from text keys
// to text values, divided into sections by a key prefix ("section::name"),
// saved whole through the installed IDataManagerIO after every change outside
// a batch, and loaded once when the application object has been created
// (global event 1). Any thread may call it.

inline constexpr char DeviceSection[] = "Velmar.Device";
inline constexpr char PurchasesSection[] = "Velmar.Device.Purchases";
inline constexpr char MessagesSection[] = "Velmar.Device.Messages";
// A player's section is this, ".", and the player's name.
inline constexpr char PlayerSection[] = "Velmar.Player";
inline constexpr char PlayerNamesSection[] = "Velmar.Player.allNames";
// Current while no player is selected; writes into it are ignored.
inline constexpr char EmptyPlayerSection[] = "Velmar.EmptyPlayer";

// Guarded by dataLock, as are dataScope, savedDataScope and batchDepth.
extern std::map<std::string, std::string> dataEntries;
extern std::string dataScope;
extern std::string savedDataScope;
extern int batchDepth;
extern ThreadLock dataLock;
// The data file is Base64 of the deflated record when set, of the record
// itself when not (the game clears it in its static initialisation).
extern bool dataCompressionEnabled;
// Read by the device side: 0 normally, 3 during the start-up fall-back.
extern int dataStorageMode;

void setDataScope(const std::string& section);
std::string getDataScope();
// "section::name" for the current section, the bare name without one; any
// "::" inside the name is removed so that a name can't fake a section.
std::string makeDataKey(const std::string& name);
// The names of the section's keys, in key order, that begin with the prefix.
// The empty section also lists the keys that belong to no section.
std::vector<std::string> getDataKeys(const std::string& section, const std::string& prefix = std::string());
// Both save at once, even inside a batch.
void removeDataKeys(const std::string& section);
void clearAllData();

// A non-empty section is current for that one call.
void setDataString(const std::string& name, const std::string& value, const std::string& section = std::string());
void setDataBool(const std::string& name, bool value, const std::string& section = std::string());
void setDataInt(const std::string& name, int value, const std::string& section = std::string());
void setDataFloat(const std::string& name, double value, const std::string& section = std::string());

// Absent keys give empty text, false, 0 and 0.0.
std::string getDataString(const std::string& name, const std::string& section = std::string());
// False for empty text, "0" and "false" in any case.
bool getDataBool(const std::string& name, const std::string& section = std::string());
int getDataInt(const std::string& name, const std::string& section = std::string());
double getDataFloat(const std::string& name, const std::string& section = std::string());
// The same getters storing the result into the caller's variable as well.
std::string getDataStringInto(const std::string& name, std::string& out, const std::string& section = std::string());
bool getDataBoolInto(const std::string& name, bool& out, const std::string& section = std::string());
int getDataIntInto(const std::string& name, int& out, const std::string& section = std::string());
double getDataFloatInto(const std::string& name, double& out, const std::string& section = std::string());

// An empty value counts as existing.
bool hasData(const std::string& name, const std::string& section = std::string());
// The name's entry in the current section or, in prefix mode, every entry
// whose key begins with the name's key. Saves unless a batch is open.
void removeData(const std::string& name, bool prefixMode = false);

void beginDataBatch();
// Closes one level without saving.
void cancelDataBatch();
// Closes one level and saves once no level is left open.
void endDataBatch();
void saveData();
// Called after writes by others (saved games, the cloud); nothing to do here.
void notifyDataChanged();

// The start-up load (see the .cpp). Run by the store's listener of event 1.
void loadData(int mode);
// Replaces every entry by those of a data file's bytes; with writeFirst the
// bytes are also handed to the IO as the new file. Bytes that can't be
// decoded are an error: nothing changes and false comes back.
bool applyDataBuffer(const unsigned char* bytes, int count, bool writeFirst);
// Whether the bytes are a data file that decodes and ends on a whole entry.
bool isCompleteDataFile(const unsigned char* bytes, int count);
// The caller delete[]s the data.
DataBuffer readDataFile();
bool dataFileExists();

// The store owns the installed instance and deletes it when it is replaced.
void setDataManagerIO(IDataManagerIO* io);
void resetDataManagerIO();
IDataManagerIO* getDefaultDataManagerIO();
IDataManagerIO* getDataManagerIO();

// Files in the documents directory, by name relative to it. A synced file is
// added to the cloud plug-in's mirrored set, any other removed from it.
bool writeDocument(const std::string& name, const void* bytes, int count, bool synced);
// The caller delete[]s the result; null and 0 when it can't be read.
unsigned char* readDocument(const std::string& name, int& outSize);
std::string readDocumentText(const std::string& name, bool synced);
bool deleteDocument(const std::string& name, bool alsoCloud);
// A path that begins with the documents directory is taken as it is.
bool documentExists(const std::string& path);

// A few integers kept apart from the data file, in the platform's secure store.
void setSecureInt(const std::string& key, int value);
int getSecureInt(const std::string& key);
std::string getSecureString(const std::string& key);
