#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/ReferenceBase.h"

class ConfirmWindow;

// Cloud saves: the device's whole saved data (the data store's file) and a set
// of mirrored documents kept in a per-user cloud container. The default
// instance has no cloud: nothing is ever available, newer or uploaded.
class ICloud : public EventDispatcher {
public:
    // Dispatched on the cloud instance.
    static constexpr int32_t kPromptShownEvent = 0;
    // A download has been applied: the profile reloads the player.
    static constexpr int32_t kDownloadAppliedEvent = 1;
    static constexpr int32_t kUploadFailedEvent = 2;
    static constexpr int32_t kUploadDoneEvent = 3;
    static constexpr int32_t kDownloadStartedEvent = 4;
    // A download failed while its progress alert was up.
    static constexpr int32_t kDownloadFailedEvent = 5;

    // The device section key of the cloud copy's date this device knows.
    static constexpr char kDateKey[] = "iCloudDate";

    ICloud();
    ~ICloud() override;

    // Starts the service (again, when the container was not found); nothing here.
    virtual void initialize();
    virtual void setAutoUpload(bool flag);
    virtual bool isAutoUpload() const;
    // Look for a newer cloud copy by itself and take a first copy of this
    // device without asking.
    virtual void setAutoDownload(bool flag);
    virtual bool isAutoDownload() const;
    virtual bool isSupported() const;
    virtual int32_t getTroubleshootingTipCount() const;
    // Index 0 is the title, then the numbered steps; any other index is empty.
    virtual std::string getTroubleshootingTip(int32_t index) const;
    // The documents mirrored to the cloud beside the data file.
    virtual void addSyncedFile(const std::string& name);
    virtual void removeSyncedFile(const std::string& name);
    // Deletes the cloud copy of a document; whether that succeeded.
    virtual bool deleteCloudFile(const std::string& name);
    virtual bool isAvailable() const;
    // Nothing calls it.
    virtual bool reservedQuery();
    // Compares the cloud copy's date with the known one and starts a download
    // or asks about it; true when handled (nothing more to do now).
    virtual bool checkForNewerData();
    // Starts sending the local data; false when it can't. The result arrives
    // later as event 2 or 3.
    virtual bool upload();
    // knownDate as "MM/dd at HH:mm" in local time; empty here.
    virtual std::string formatDate() const;

    // The service's names: as a title, inside a sentence, at a sentence start.
    const std::string& getTitle() const { return titleName; }
    const std::string& getName() const { return sentenceName; }
    const std::string& getSentenceName() const { return sentenceStartName; }

    // The confirm window of the conflict prompt; null until the first prompt
    // and once the window has gone.
    ConfirmWindow* getPromptWindow() const;
    void setPromptWindow(ConfirmWindow* window);

    bool autoUpload = false;
    bool autoDownload = false;
    bool supported = false;
    // A document is being located, opened, saved or loaded.
    bool busy = false;
    // The cloud document has been found and opened, or created.
    bool documentReady = false;
    // The next conflict prompt is skipped (and the flag cleared).
    bool skipNextPrompt = false;
    // After a download the application returns to the main menu.
    bool returnToMenu = true;
    // autoDownload works by a check every 2 seconds rather than on return to
    // the foreground.
    bool periodicCheck = true;
    // The cloud copy's modification date this device last uploaded, loaded
    // or was asked about (seconds since 1970; 0 unknown, -1 always new).
    double knownDate = 0.0;

protected:
    std::string titleName = "Cloud";
    std::string sentenceName = "the cloud";
    std::string sentenceStartName = "The cloud";

private:
    ReferenceBase promptWindow;
};

extern ICloud* currentCloud;
ICloud* getDefaultCloud();
// Makes the cloud current; null makes the default current again.
void setCloud(ICloud* cloud);

// Documents of the cloud plug-in whose release waits for program exit (owned).
extern std::vector<Object*> cloudDocuments;
void releaseCloudDocuments();
