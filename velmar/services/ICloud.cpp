#include "velmar/services/ICloud.h"

#include <ctime>

#include "velmar/engine/core/GlobalEvents.h"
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
    if (currentCloud)
        currentCloud->addSyncedFile(name);
}

void removeSyncedFileFromCloud(const std::string& name)
{
    if (currentCloud)
        currentCloud->removeSyncedFile(name);
}

bool removeFileFromCloud(const std::string& name, bool waitForContainer)
{
    return currentCloud && currentCloud->removeCloudFile(name, waitForContainer);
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

void ICloud::setAutoDownload(bool on)
{
    autoDownload = on;
}

bool ICloud::isAutoDownload() const
{
    return autoDownload;
}

bool ICloud::checkForNewerData()
{
    return false;
}

void ICloud::addSyncedFile(const std::string&) {}

void ICloud::removeSyncedFile(const std::string&) {}

bool ICloud::removeCloudFile(const std::string&, bool)
{
    return false;
}

ICloud* getDefaultCloud()
{
    static ICloud* instance = new ICloud();
    return instance;
}

void releaseCloudDocuments()
{
    std::vector<Object*> documents;
    documents.swap(cloudDocuments);
    for (Object* document : documents)
        delete document;
}

std::string ICloud::getTitle() const
{
    return "Cloud";
}

std::string ICloud::getName() const
{
    return "the cloud";
}

std::string ICloud::getSentenceName() const
{
    return "The cloud";
}

bool ICloud::isAvailable() const
{
    return false;
}

bool ICloud::isEnabled() const
{
    return false;
}

bool ICloud::isReady() const
{
    return false;
}

bool ICloud::upload()
{
    return false;
}

double ICloud::getDocumentDate() const
{
    return documentDate;
}

void ICloud::setDocumentDate(double seconds)
{
    documentDate = seconds;
}

std::string ICloud::formatDate(double seconds) const
{
    if (seconds < 0.0)
        return "an unknown date";
    const auto whole = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (gmtime_r(&whole, &parts) == nullptr)
        return "an unknown date";
    char text[32] = {};
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M UTC", &parts);
    return text;
}

int32_t ICloud::getTroubleshootingTipCount() const
{
    return 0;
}

std::string ICloud::getTroubleshootingTip(int32_t) const
{
    return std::string();
}
