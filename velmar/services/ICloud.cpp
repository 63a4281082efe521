#include "velmar/services/ICloud.h"

#include "velmar/engine/core/GlobalEvents.h"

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

struct DefaultCloudRegistration {
    DefaultCloudRegistration()
    {
        makeDefaultCloud();
        addGlobalEventListener(7, FunctorWrapper(&installDefaultCloud));
    }
} defaultCloudRegistration;

}  // namespace

ICloud::ICloud()
{
    className = "ICloud";
}

ICloud::~ICloud() = default;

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
