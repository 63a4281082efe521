#pragma once

#include <string>
#include <vector>

#include "velmar/engine/core/EventDispatcher.h"

// Cloud saves. The default instance has no cloud: nothing is ever newer.
class ICloud : public EventDispatcher {
public:
    ICloud();
    ~ICloud() override;

    // Starts the service; the default instance has none to start.
    virtual void initialize();
    virtual void setAutoDownload(bool on);
    // Look for a newer cloud copy by itself.
    virtual bool isAutoDownload() const;
    // Compares the cloud copy's date with the stored one and starts a
    // download or asks about a conflict; true when that was handled.
    virtual bool checkForNewerData();

    // The set of documents mirrored to the cloud.
    virtual void addSyncedFile(const std::string& name);
    virtual void removeSyncedFile(const std::string& name);
    // Deletes the cloud copy of a document when the container is available
    // (waiting for it when asked); whether that succeeded.
    virtual bool removeCloudFile(const std::string& name, bool waitForContainer);

    // Set while the plug-in initialises or transfers.
    bool busy = false;

protected:
    bool autoDownload = false;
};

extern ICloud* currentCloud;
ICloud* getDefaultCloud();

// Documents the cloud plug-in keeps open (owned); released when the engine
// has stopped.
extern std::vector<Object*> cloudDocuments;
void releaseCloudDocuments();
