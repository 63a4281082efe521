/*
 * Stands in for cloud saves where there are none: queries answer false, zero or empty, and
 * requests do nothing. Static registration makes this default current and points the data store's
 * hooks at small forwarding functions, which pass file changes on to the current cloud. The prompt
 * window and the two automatic flags are the state kept through methods here.
 */
#include "velmar/services/ICloud.h"

#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/ui/ConfirmWindow.h"
#include "velmar/io/DataStoreHooks.h"

ICloud* currentCloud = nullptr;
std::vector<Object*> cloudDocuments;

namespace {

void makeDefaultCloud()
{
    if (currentCloud == nullptr)
        currentCloud = getDefaultCloud();
}

void installDefaultCloud(Event*)
{
    makeDefaultCloud();
}

// The data store sits below the services and reaches the cloud through these.
void addSyncedFileToCloud(const std::string& name)
{
    // The current cloud is looked up on each call, so a plug-in set later receives the calls
    // without the hooks being installed again.
    if (currentCloud)
        currentCloud->addSyncedFile(name);
}

void removeSyncedFileFromCloud(const std::string& name)
{
    if (currentCloud)
        currentCloud->removeSyncedFile(name);
}

bool removeFileFromCloud(const std::string& name, bool)
{
    // False when there is no cloud or it could not delete the file; the second argument is
    // ignored.
    return currentCloud && currentCloud->deleteCloudFile(name);
}

struct DefaultCloudRegistration {
    DefaultCloudRegistration()
    {
        makeDefaultCloud();
        addGlobalEventListener(7, FunctorWrapper(&installDefaultCloud));
        cloudAddSyncedFileHook = &addSyncedFileToCloud;
        cloudRemoveSyncedFileHook = &removeSyncedFileFromCloud;
        cloudRemoveFileHook = &removeFileFromCloud;
    }
} defaultCloudRegistration;

}  // namespace

ICloud::ICloud()
{
    className = "ICloud";
}

ICloud::~ICloud() = default;

void ICloud::initialize() {}

void ICloud::setAutoUpload(bool flag)
{
    // Only stored here; setting it starts no upload.
    autoUpload = flag;
}

bool ICloud::isAutoUpload() const
{
    return autoUpload;
}

void ICloud::setAutoDownload(bool flag)
{
    autoDownload = flag;
}

bool ICloud::isAutoDownload() const
{
    return autoDownload;
}

bool ICloud::isSupported() const
{
    return false;
}

int32_t ICloud::getTroubleshootingTipCount() const
{
    return 0;
}

std::string ICloud::getTroubleshootingTip(int32_t) const
{
    return std::string();
}

void ICloud::addSyncedFile(const std::string&) {}

void ICloud::removeSyncedFile(const std::string&) {}

bool ICloud::deleteCloudFile(const std::string&)
{
    return false;
}

bool ICloud::isAvailable() const
{
    return false;
}

bool ICloud::reservedQuery()
{
    return false;
}

bool ICloud::checkForNewerData()
{
    return false;
}

bool ICloud::upload()
{
    return false;
}

std::string ICloud::formatDate() const
{
    return std::string();
}

ConfirmWindow* ICloud::getPromptWindow() const
{
    // The downcast holds because setPromptWindow accepts nothing but a ConfirmWindow.
    return static_cast<ConfirmWindow*>(promptWindow.getTarget());
}

void ICloud::setPromptWindow(ConfirmWindow* window)
{
    promptWindow.setTarget(window);
}

ICloud* getDefaultCloud()
{
    static ICloud* instance = new ICloud();
    return instance;
}

void setCloud(ICloud* cloud)
{
    // Flags such as autoUpload belong to the instance and are not carried over to the new one.
    currentCloud = cloud ? cloud : getDefaultCloud();
}

void releaseCloudDocuments()
{
    std::vector<Object*> documents;
    // Emptying the global list first means a destructor that touches it can't disturb the loop,
    // and a second call finds nothing to delete twice.
    documents.swap(cloudDocuments);
    for (Object* document : documents)
        delete document;
}
