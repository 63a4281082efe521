#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "velmar/services/ICloud.h"

// The cloud document: the contents of the container file it stands for, as
// last loaded or saved.
class iCloudDocument : public Object {
public:
    explicit iCloudDocument(const std::string& path);
    ~iCloudDocument() override;

    const std::string& getPath() const { return path; }
    const std::vector<unsigned char>& data() const { return contents; }
    void setData(const std::vector<unsigned char>& bytes) { contents = bytes; }
    void clearData() { contents.clear(); }
    // Whether the path names the cloud save with its device header.
    bool isCloudSave() const;
    double modificationDate() const;

    // Reads the file (replacing older data); false when it can't be read.
    bool open();
    // Writes what contentsForType builds; false when the file can't be written.
    bool save();
    // The upload: for the cloud save the 128-byte header with this device's
    // name, then the data store's file; kept as the data.
    std::vector<unsigned char> contentsForType();
    void handleError(const std::string& description);

private:
    std::string path;
    std::vector<unsigned char> contents;
};

// The background availability check of the container.
class iCloudHelper : public Object {
public:
    iCloudHelper();
    ~iCloudHelper() override;

    // Starts a check unless one is running; the answer reaches the current
    // cloud's setAvailable on the main thread's tick.
    void initialize();
    // Called on the main thread: hands a finished check's answer over.
    void deliverAnswer();
    void queryDidFinishGathering();
    bool busy() const { return checking; }
    void setBusy(bool flag) { checking = flag; }

private:
    std::atomic<bool> checking{false};
    std::atomic<int> answer{-1};  // -1 none, 0 no container, 1 found
};

// Cloud saves over the folder standing for the cloud container
// (velmar/platform/linux/CloudFolder): the cloud save "Documents/app_v2.data"
// (a 128-byte device-name header, then the data store's file) and the
// mirrored documents beside it. Requests are flagged on the update thread and
// carried out on the main thread's tick (global event 8); results are
// dispatched on the update thread's tick (global event 14).
class IOSPluginCloud : public ICloud {
public:
    static constexpr char kCloudSaveName[] = "app_v2.data";
    static constexpr char kOldCloudSaveName[] = "app.data";
    static constexpr int32_t kHeaderSize = 128;

    IOSPluginCloud();
    ~IOSPluginCloud() override;

    void initialize() override;
    bool isSupported() const override;
    int32_t getTroubleshootingTipCount() const override;
    std::string getTroubleshootingTip(int32_t index) const override;
    void addSyncedFile(const std::string& name) override;
    void removeSyncedFile(const std::string& name) override;
    bool deleteCloudFile(const std::string& name) override;
    bool isAvailable() const override;
    bool checkForNewerData() override;
    bool upload() override;
    std::string formatDate() const override;
    // Only while not yet available.
    virtual void setAvailable(bool flag);

    void updateTick(Event* event = nullptr);
    void mainTick(Event* event = nullptr);
    void shutdown(Event* event = nullptr);
    void locateDocument();
    void onDocumentOpened(bool success);
    void createDocument();
    void releaseDocument();
    void onDocumentSaved(bool success);
    void uploadSyncedFile(const std::string& name);
    void downloadSyncedFile(const std::string& name);
    void applyDownload();
    std::string documentOwnerName() const;
    void showConflictPrompt();
    void detachPrompt(Event* event = nullptr);
    void startDownload(Event* event = nullptr);

    // The document's modification date; 0 without a document.
    double documentDate() const;
    iCloudDocument* getDocument() const { return document; }
    std::vector<std::string> getSyncedFiles() const;

    bool initialised = false;
    bool storeObserved = false;
    std::atomic<bool> locatePending{false};
    std::atomic<bool> downloadFailurePending{false};
    std::atomic<bool> uploadRequested{false};
    std::atomic<bool> checkRequested{false};
    std::atomic<bool> downloadRequested{false};
    std::atomic<bool> available{false};
    std::atomic<bool> queryRequested{false};
    std::atomic<bool> downloadFinished{false};
    // An upload's result event to dispatch (2 failed, 3 done); 0 none.
    std::atomic<int32_t> pendingResult{0};
    int32_t tickCount = 0;

private:
    // The query's results (plain file names), held from its finish to the
    // next location.
    struct Query {
        bool finished = false;
        std::vector<std::string> results;
    };

    void startQuery();
    void saveDocument();

    // Guards the document and the query between the two threads; the main
    // tick only tries it, so it never waits for the update thread.
    mutable std::recursive_mutex lock;
    iCloudDocument* document = nullptr;
    iCloudHelper* cloudHelper = nullptr;
    Query* query = nullptr;
    // A leaf lock: the data store adds names while holding its own.
    mutable std::mutex syncedLock;
    std::vector<std::string> syncedFiles;
};

// Once per program: the plug-in is created and made current at global event 6
// and replaced by the default at event 3.
void registerCloudPlugin();
