#pragma once

#include <cstdint>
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

    // Dispatched on the cloud when an upload ends.
    static constexpr int32_t kUploadFailedEvent = 2;
    static constexpr int32_t kUploadDoneEvent = 3;

    // The service's names: a title, one used inside sentences and one that
    // starts a sentence.
    virtual std::string getTitle() const;
    virtual std::string getName() const;
    virtual std::string getSentenceName() const;
    virtual bool isAvailable() const;
    virtual bool isEnabled() const;
    virtual bool isReady() const;
    // Starts sending the local data; false when it can't (see the state
    // above). The result arrives later as event 2 or 3.
    virtual bool upload();
    // The date of the cloud's saved document (seconds since 1970; -1 none)
    // and its text.
    virtual double getDocumentDate() const;
    virtual void setDocumentDate(double seconds);
    virtual std::string formatDate(double seconds) const;
    virtual int32_t getTroubleshootingTipCount() const;
    virtual std::string getTroubleshootingTip(int32_t page) const;

    // Set while the plug-in initialises or transfers.
    bool busy = false;

protected:
    bool autoDownload = false;
    double documentDate = -1.0;
};

extern ICloud* currentCloud;
ICloud* getDefaultCloud();

// Documents the cloud plug-in keeps open (owned); released when the engine
// has stopped.
extern std::vector<Object*> cloudDocuments;
void releaseCloudDocuments();
