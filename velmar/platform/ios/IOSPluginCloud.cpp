/*
 * Keeps one saved game in step with a cloud folder, working on two ticks that share a set of
 * atomic request flags. Once the folder is found, the update tick asks for a location, the main
 * tick lists the folder and opens or creates the document, and the outcome goes back through flags
 * to the update tick, which checks, prompts, loads and dispatches events. The first successful
 * open leads to a check at most, while a later reopening leads to a download. The document and the
 * query are shared under a recursive lock, because these steps call one another while holding it.
 */
#include "velmar/platform/ios/IOSPluginCloud.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/engine/ui/ConfirmWindow.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/DataStoreHooks.h"
#include "velmar/platform/linux/CloudFolder.h"
#include "velmar/services/Device.h"
#include "velmar/services/IReachability.h"
#include "velmar/services/IStore.h"

namespace {

constexpr char kPromptAlertKey[] = "iCloudAlert";
constexpr char kDownloadingAlertKey[] = "iCloudDownloadingAlert";
constexpr int32_t kDownloadingAlertType = 5503;
constexpr int16_t kMainMenuScreen = -100;

IOSPluginCloud* plugin = nullptr;

bool containsNoCase(const std::string& text, const std::string& part)
{
    return toLowerCase(text).find(toLowerCase(part)) != std::string::npos;
}

// Gives local time without a year, as in "03/07 at 18:05". Zero or negative seconds, which
// documentDate returns when there is no document, give an empty string.
std::string formatCloudDate(double seconds)
{
    const auto whole = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (seconds <= 0.0 || localtime_r(&whole, &parts) == nullptr)
        return std::string();
    char text[32] = {};
    std::strftime(text, sizeof(text), "%m/%d at %H:%M", &parts);
    return text;
}

void createCloudPlugin(Event*)
{
    // A repeated event keeps the existing instance, so its listeners are not registered a second
    // time.
    if (plugin == nullptr)
        plugin = new IOSPluginCloud();
    setCloud(plugin);
}

void removeCloudPlugin(Event*)
{
    // The current cloud is switched away first, so that currentCloud does not point at the deleted
    // plug-in.
    if (currentCloud == plugin)
        setCloud(nullptr);
    delete plugin;
    plugin = nullptr;
}

}  // namespace

// ---- iCloudDocument -----------------------------------------------------------

iCloudDocument::iCloudDocument(const std::string& filePath) : path(filePath)
{
    className = "iCloudDocument";
}

iCloudDocument::~iCloudDocument() = default;

bool iCloudDocument::isCloudSave() const
{
    // The search covers the whole path and ignores case. The older name "app.data" does not
    // contain "app_v2.data", so such a file counts as having no header.
    return containsNoCase(path, IOSPluginCloud::kCloudSaveName);
}

double iCloudDocument::modificationDate() const
{
    return CloudFolder::modificationDate(path);
}

bool iCloudDocument::open()
{
    std::vector<unsigned char> bytes;
    std::string problem;
    if (!CloudFolder::readFile(path, bytes, problem)) {
        handleError(problem);
        return false;
    }
    // The old contents are replaced only after a successful read; a failed one leaves them as they
    // were.
    contents = std::move(bytes);
    return true;
}

bool iCloudDocument::save()
{
    const std::vector<unsigned char> bytes = contentsForType();
    // contentsForType returns nothing when the data file is missing or empty. Stopping here keeps
    // an empty file from overwriting a good cloud copy.
    if (bytes.empty()) {
        handleError("there is no saved data to upload");
        return false;
    }
    std::string problem;
    if (!CloudFolder::writeFile(path, bytes, problem)) {
        handleError(problem);
        return false;
    }
    return true;
}

std::vector<unsigned char> iCloudDocument::contentsForType()
{
    std::vector<unsigned char> bytes;
    DataBuffer file = readDataFile();
    if (file.data != nullptr && file.size > 0) {
        if (isCloudSave()) {
            bytes.assign(IOSPluginCloud::kHeaderSize, 0);
            // The name is cut to 127 bytes, so the last of the 128 header bytes stays zero and
            // ends the text. With a 200-byte data file the result is 328 bytes: the header, then
            // the file from offset 128.
            const size_t length = std::min(deviceName.size(), size_t(IOSPluginCloud::kHeaderSize - 1));
            std::memcpy(bytes.data(), deviceName.data(), length);
        }
        bytes.insert(bytes.end(), file.data, file.data + file.size);
    }
    // The buffer from readDataFile belongs to this method and must be freed on both paths;
    // deleting null does nothing.
    delete[] file.data;
    contents = bytes;
    return bytes;
}

void iCloudDocument::handleError(const std::string& description)
{
    logError(__FILE__, __func__, __LINE__, "Error: %s userInfo=%s", description.c_str(), path.c_str());
}

// ---- iCloudHelper -------------------------------------------------------------

iCloudHelper::iCloudHelper()
{
    className = "iCloudHelper";
}

iCloudHelper::~iCloudHelper() = default;

void iCloudHelper::initialize()
{
    // The flag stays set until deliverAnswer has handed the answer over, so calls made in between
    // start no second check.
    if (checking.exchange(true))
        return;
    // A folder answers at once; the answer still goes out on the main tick.
    answer = CloudFolder::prepare() ? 1 : 0;
}

void iCloudHelper::deliverAnswer()
{
    // Taking the answer and writing back -1 in one step means each answer is delivered once. If
    // the current cloud is of another type, the cast gives null and the answer is dropped.
    const int found = answer.exchange(-1);
    if (found < 0)
        return;
    if (auto* cloud = dynamic_cast<IOSPluginCloud*>(currentCloud))
        cloud->setAvailable(found == 1);
    checking = false;
}

void iCloudHelper::queryDidFinishGathering()
{
    if (auto* cloud = dynamic_cast<IOSPluginCloud*>(currentCloud))
        cloud->locateDocument();
}

// ---- IOSPluginCloud -----------------------------------------------------------

IOSPluginCloud::IOSPluginCloud()
{
    className = "IOSPluginCloud";
    titleName = "iCloud";
    sentenceName = "iCloud";
    sentenceStartName = "iCloud";
    supported = true;
    addGlobalEventListener(14, FunctorWrapper(this, &IOSPluginCloud::updateTick));
    addGlobalEventListener(2, FunctorWrapper(this, &IOSPluginCloud::shutdown));
    addGlobalEventListener(8, FunctorWrapper(this, &IOSPluginCloud::mainTick));
}

IOSPluginCloud::~IOSPluginCloud()
{
    // Every listener added by the constructor has to come off here, or a later event would call
    // into a deleted object.
    removeGlobalEventListener(14, FunctorWrapper(this, &IOSPluginCloud::updateTick));
    removeGlobalEventListener(2, FunctorWrapper(this, &IOSPluginCloud::shutdown));
    removeGlobalEventListener(8, FunctorWrapper(this, &IOSPluginCloud::mainTick));
    // After shutdown these pointers are already null and nothing more happens; otherwise this
    // frees what is still held.
    releaseDocument();
    delete query;
    delete cloudHelper;
}

void IOSPluginCloud::initialize()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    // Later calls only repeat the folder check, and only while no folder has been found. After
    // shutdown the flag is clear again and a new helper is made.
    if (initialised) {
        if (!available)
            cloudHelper->initialize();
        return;
    }
    cloudHelper = new iCloudHelper();
    cloudHelper->initialize();
    initialised = true;
}

bool IOSPluginCloud::isSupported() const
{
    return true;
}

int32_t IOSPluginCloud::getTroubleshootingTipCount() const
{
    // Counts the numbered steps only. Index 0 is the heading, so texts exist for indexes 0 to 3.
    return 3;
}

std::string IOSPluginCloud::getTroubleshootingTip(int32_t index) const
{
    switch (index) {
    case 0:
        return "iCloud Troubleshooting Tips";
    case 1:
        return systemAtLeast8 ? "1. Make sure iCloud Drive in your device's iCloud settings is ON. RESTART your device. "
                                "Proceed to Step 2 if there is still a problem..."
                              : "1. Make sure Documents and Data in your device's iCloud settings is ON. RESTART your "
                                "device. Proceed to Step 2 if there is still a problem...";
    case 2:
        return "2. Sign OUT of iCloud, then sign back IN. RESTART your device. Proceed to Step 3 if there is still a "
               "problem...";
    case 3:
        return systemAtLeast8 ? "3. Turn OFF iCloud Drive, then turn it back ON. RESTART your device. Try accessing "
                                "iCloud again."
                              : "3. Turn OFF Documents and Data, then turn it back ON. RESTART your device. Try "
                                "accessing iCloud again.";
    default:
        return std::string();
    }
}

void IOSPluginCloud::addSyncedFile(const std::string& name)
{
    // A name with a folder part would reach outside both folders.
    if (!CloudFolder::isPlainFileName(name)) {
        logError(__FILE__, __func__, __LINE__, "refused to mirror \"%s\": not a plain file name", name.c_str());
        return;
    }
    std::lock_guard<std::mutex> hold(syncedLock);
    // A name is kept once, however often it is added, so each upload mirrors the file a single
    // time.
    if (std::find(syncedFiles.begin(), syncedFiles.end(), name) == syncedFiles.end())
        syncedFiles.push_back(name);
}

void IOSPluginCloud::removeSyncedFile(const std::string& name)
{
    std::lock_guard<std::mutex> hold(syncedLock);
    syncedFiles.erase(std::remove(syncedFiles.begin(), syncedFiles.end(), name), syncedFiles.end());
}

std::vector<std::string> IOSPluginCloud::getSyncedFiles() const
{
    std::lock_guard<std::mutex> hold(syncedLock);
    // Returns a copy, so callers can loop over the names and do slow file work without holding
    // syncedLock.
    return syncedFiles;
}

bool IOSPluginCloud::deleteCloudFile(const std::string& name)
{
    if (!available)
        return false;
    if (!CloudFolder::isPlainFileName(name)) {
        logError(__FILE__, __func__, __LINE__, "refused to delete \"%s\": not a plain file name", name.c_str());
        return false;
    }
    if (!CloudFolder::removeFile(CloudFolder::documentsPath() + name))
        return false;
    // The name leaves the list only once the file is gone. If it stayed, the next upload would
    // write the file back; if the removal fails, mirroring goes on as before.
    removeSyncedFile(name);
    return true;
}

bool IOSPluginCloud::isAvailable() const
{
    return available;
}

void IOSPluginCloud::setAvailable(bool flag)
{
    // Once available, later answers are ignored until shutdown clears the flag. A positive answer
    // also sets locatePending, which makes the next update tick look for the document.
    if (available)
        return;
    available = flag;
    locatePending = flag;
}

std::string IOSPluginCloud::formatDate() const
{
    return formatCloudDate(knownDate);
}

double IOSPluginCloud::documentDate() const
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    return document ? document->modificationDate() : 0.0;
}

// ---- the two ticks ------------------------------------------------------------

void IOSPluginCloud::updateTick(Event*)
{
    if (!available || !supported)
        return;
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (locatePending.exchange(false))
        locateDocument();

    // Set by a failed open or by a cloud copy that applyDownload refused. Automatic transfers are
    // switched off so the failure is not repeated on every check. The player is told only if the
    // downloading alert is open, so a failure in a silent first open shows no message.
    if (downloadFailurePending.exchange(false)) {
        if (autoDownload) {
            setAutoUpload(false);
            setAutoDownload(false);
        }
        AlertWindow* alert = topLayer ? topLayer->findAlertNamed(kDownloadingAlertKey) : nullptr;
        if (alert && alert->isOpen()) {
            topLayer->closeAlert(kDownloadingAlertKey);
            topLayer->showAlertMessage("Failed to retrieve data!", -1);
            dispatchEvent(kDownloadFailedEvent);
        }
    }

    // applyDownload runs further down in this method, so its success is announced on the following
    // tick. The alert closes before the event goes out and before any change of screen.
    if (downloadFinished.exchange(false)) {
        if (topLayer)
            topLayer->closeAlert(kDownloadingAlertKey);
        dispatchEvent(kDownloadAppliedEvent);
        if (returnToMenu && velmarApplication)
            velmarApplication->setState(kMainMenuScreen);
    }

    // Zero means no result is waiting; the exchange makes sure a result is dispatched once. The
    // open question about the cloud copy is withdrawn first, since its answer must not start a
    // download after this upload attempt.
    if (const int32_t result = pendingResult.exchange(0)) {
        ConfirmWindow* prompt = getPromptWindow();
        if (prompt && prompt->isOpen())
            detachPrompt();
        else if (topLayer)
            topLayer->closeAlert(kPromptAlertKey);
        // A failed upload leaves the date of the copy this device knows.
        if (result == kUploadDoneEvent) {
            if (velmarApplication && velmarApplication->isInBackground()) {
                beginDataBatch();
                setDataFloat(kDateKey, knownDate, DeviceSection);
                cancelDataBatch();
            } else {
                setDataFloat(kDateKey, knownDate, DeviceSection);
            }
        }
        dispatchEvent(result);
    }

    // At most one of these steps runs per tick. If a check and a download are both requested, the
    // check goes first and the download flag stays set for the next tick.
    if (checkRequested.exchange(false)) {
        checkForNewerData();
    } else if (downloadRequested.exchange(false)) {
        applyDownload();
    } else {
        ++tickCount;
        // No periodic check starts while a document is being located or a query or upload is
        // waiting.
        if (busy || uploadRequested || queryRequested)
            return;
        // Roughly every two seconds: at 60 frames per second the period is 120 ticks. The lower
        // bound of 1 keeps the remainder below from dividing by zero when the rate is zero or very
        // low.
        const int32_t period = std::max(1, static_cast<int32_t>(2.0f * framesPerSecond));
        if (autoDownload && periodicCheck && tickCount % period == 0)
            checkForNewerData();
    }
}

void IOSPluginCloud::mainTick(Event*)
{
    // Must come before the availability test, because this delivery is what makes the cloud
    // available in the first place.
    if (cloudHelper)
        cloudHelper->deliverAnswer();
    if (!available || !supported)
        return;
    // The update thread may hold the document; this tick comes again.
    std::unique_lock<std::recursive_mutex> hold(lock, std::try_to_lock);
    if (!hold.owns_lock())
        return;
    // The key-value store plays no part here: a folder has none to observe.
    storeObserved = true;
    // The query runs before the upload test. When it finds no save, createDocument sets
    // uploadRequested, and the new document is written within this same tick.
    if (queryRequested.exchange(false))
        startQuery();
    if (uploadRequested) {
        busy = true;
        if (!document) {
            uploadRequested = false;
            busy = false;
        } else if (!document->isCloudSave()) {
            // The old header-less copy is replaced by a new cloud save.
            uploadRequested = false;
            // createDocument calls upload, which sets the flag again. The write itself therefore
            // happens on the next main tick, when the document is the cloud save.
            releaseDocument();
            createDocument();
        } else {
            uploadRequested = false;
            saveDocument();
        }
    }
}

void IOSPluginCloud::startQuery()
{
    delete query;
    query = new Query();
    query->results = CloudFolder::listDocuments();
    query->finished = true;
    // This leads straight into locateDocument, which normally uses up and deletes the query, so
    // the pointer must not be used after this call.
    cloudHelper->queryDidFinishGathering();
}

void IOSPluginCloud::saveDocument()
{
    onDocumentSaved(document->save());
}

// ---- the document ---------------------------------------------------------------

void IOSPluginCloud::locateDocument()
{
    if (!available || !supported)
        return;
    std::lock_guard<std::recursive_mutex> hold(lock);
    busy = true;
    // An existing document is dropped and a new listing requested, so the file is read afresh.
    // busy stays true from here until the document has been opened or created.
    if (document) {
        releaseDocument();
        queryRequested = true;
        return;
    }
    // Without a finished listing there is nothing to choose from. startQuery calls this method
    // again as soon as it has one.
    if (!query || !query->finished) {
        queryRequested = true;
        return;
    }
    // The current save name wins over the old one wherever each appears in the listing, and case
    // is ignored: "App_V2.data" is accepted. The original spelling is kept for the path.
    std::string chosen;
    for (const std::string& name : query->results)
        if (toLowerCase(name) == kCloudSaveName)
            chosen = name;
    if (chosen.empty())
        for (const std::string& name : query->results)
            if (toLowerCase(name) == kOldCloudSaveName) {
                chosen = name;
                break;
            }
    delete query;
    query = nullptr;
    if (chosen.empty()) {
        // upload refuses to work until the document is ready, so this must be set before
        // createDocument calls it.
        documentReady = true;
        createDocument();
        return;
    }
    // A folder has no conflict or editing-disabled states to wait out.
    document = new iCloudDocument(CloudFolder::documentsPath() + chosen);
    onDocumentOpened(document->open());
}

void IOSPluginCloud::onDocumentOpened(bool success)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    // Clearing documentReady makes the next successful open count as a first one, which leads to a
    // check and not to a download.
    if (!success) {
        releaseDocument();
        downloadFailurePending = true;
        // The failure is only flagged here, since this can run on the main tick; the update tick
        // shows the message and dispatches the event.
        documentReady = false;
    } else if (documentReady) {
        downloadRequested = true;
    } else {
        documentReady = true;
        if (autoDownload)
            checkRequested = true;
    }
    busy = false;
}

void IOSPluginCloud::createDocument()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    document = new iCloudDocument(CloudFolder::documentsPath() + kCloudSaveName);
    knownDate = document->modificationDate();
    busy = false;
    upload();
}

void IOSPluginCloud::releaseDocument()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!document)
        return;
    // The contents are emptied in both cases. While the engine is stopping, the object is put in
    // cloudDocuments and not deleted. The pointer ends up null either way, so a second call does
    // nothing.
    document->clearData();
    if (isEngineStopping())
        cloudDocuments.push_back(document);
    else
        delete document;
    document = nullptr;
}

bool IOSPluginCloud::upload()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    // True means the request was accepted, not that anything was written. mainTick does the
    // writing, and the outcome arrives later as an event.
    if (!available || !supported || !documentReady || !document || !dataFileExists())
        return false;
    uploadRequested = true;
    return true;
}

void IOSPluginCloud::onDocumentSaved(bool success)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (success) {
        // Taking over the date of the file just written keeps this device's own upload from
        // looking like a newer copy in checkForNewerData.
        knownDate = document ? document->modificationDate() : 0.0;
        for (const std::string& name : getSyncedFiles())
            uploadSyncedFile(name);
        pendingResult = kUploadDoneEvent;
    } else {
        pendingResult = kUploadFailedEvent;
    }
    busy = false;
}

void IOSPluginCloud::uploadSyncedFile(const std::string& name)
{
    std::string source;
    if (!available || !CloudFolder::isPlainFileName(name) || !documentPath(name, source) ||
        !fileExistsAtPath(source))
        return;
    // A snapshot first, then the cloud copy replaced whole.
    std::vector<unsigned char> bytes;
    std::string problem;
    // The write is attempted only if the read succeeded, so an unreadable local file leaves the
    // cloud copy as it is.
    if (!CloudFolder::readFile(source, bytes, problem) ||
        !CloudFolder::writeFile(CloudFolder::documentsPath() + name, bytes, problem))
        logError(__FILE__, __func__, __LINE__, "could not mirror \"%s\": %s", name.c_str(), problem.c_str());
}

void IOSPluginCloud::downloadSyncedFile(const std::string& name)
{
    std::string target;
    if (!available || !CloudFolder::isPlainFileName(name) || !documentPath(name, target))
        return;
    const std::string source = CloudFolder::documentsPath() + name;
    // A file missing from the cloud leaves the local one in place.
    if (!fileExistsAtPath(source))
        return;
    std::vector<unsigned char> bytes;
    std::string problem;
    if (!CloudFolder::readFile(source, bytes, problem) || !CloudFolder::writeFile(target, bytes, problem))
        logError(__FILE__, __func__, __LINE__, "could not fetch \"%s\": %s", name.c_str(), problem.c_str());
}

void IOSPluginCloud::applyDownload()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!available || !supported || !document || document->data().empty())
        return;
    const std::vector<unsigned char>& data = document->data();
    // The header is skipped only for the current save format. A 328-byte save yields a 200-byte
    // payload. A 100-byte one yields size 0, and the smaller of 128 and 100 keeps the pointer
    // within the buffer.
    const size_t skip = document->isCloudSave() ? size_t(kHeaderSize) : 0;
    // The copy is checked whole before it replaces anything: a short or damaged
    // one is a failed download and the local data stays.
    const int payloadSize = data.size() > skip ? static_cast<int>(data.size() - skip) : 0;
    const unsigned char* payload = data.data() + std::min(skip, data.size());
    if (payloadSize == 0 || !isCompleteDataFile(payload, payloadSize) ||
        !applyDataBuffer(payload, payloadSize, true)) {
        logError(__FILE__, __func__, __LINE__, "the cloud copy (%zu bytes) is not a whole data file; nothing loaded",
                 data.size());
        downloadFailurePending = true;
        return;
    }
    beginDataBatch();
    // checkForNewerData reads this stored date back when knownDate is 0.
    setDataFloat(kDateKey, document->modificationDate(), DeviceSection);
    for (const std::string& name : getSyncedFiles())
        downloadSyncedFile(name);
    if (currentStore)
        currentStore->loadPurchaseCounts(std::string());
    endDataBatch();
    notifyDataChanged();
    downloadFinished = true;
}

std::string IOSPluginCloud::documentOwnerName() const
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!document || !document->isCloudSave() || document->data().empty())
        return std::string();
    const std::vector<unsigned char>& data = document->data();
    const size_t length = std::min(data.size(), size_t(kHeaderSize));
    const auto* begin = reinterpret_cast<const char*>(data.data());
    // The length is bounded by the header and by the data, so a header without a zero byte, or a
    // file shorter than 128 bytes, is not read past its end.
    return std::string(begin, strnlen(begin, length));
}

// ---- checks and the prompt --------------------------------------------------------

bool IOSPluginCloud::checkForNewerData()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    // Nothing has been opened yet, so the check only starts a location, and only with a
    // connection. False means that no comparison was made.
    if (!documentReady) {
        if (currentReachability && currentReachability->isInternetReachable())
            locateDocument();
        return false;
    }
    if (!available || !supported || !document || busy)
        return false;
    ConfirmWindow* prompt = getPromptWindow();
    if (prompt && prompt->isOpen())
        return true;
    // Zero means no date is known in this run, so the one stored on the device is used. If that is
    // zero too, this device has no record of a cloud copy.
    if (knownDate == 0.0)
        knownDate = getDataFloat(kDateKey, DeviceSection);
    const double date = document->modificationDate();
    if (knownDate == date)
        return true;
    const std::string owner = documentOwnerName();
    // An empty owner, as with the old format without a header, is treated as this device.
    const bool sameDevice = owner.empty() || owner == deviceName;
    // A different date on a copy from this device needs no question if a date is already known. If
    // none is known, automatic download fetches the copy at once; a copy by another device leads
    // on to the prompt.
    if (sameDevice && knownDate > 0.0)
        return true;
    if (autoDownload && knownDate == 0.0 && sameDevice) {
        startDownload();
        return true;
    }
    // Remembering the date before asking means the same copy is offered once; the next check finds
    // equal dates and stops.
    knownDate = date;
    if (skipNextPrompt)
        skipNextPrompt = false;
    else
        showConflictPrompt();
    return true;
}

void IOSPluginCloud::showConflictPrompt()
{
    std::string owner = documentOwnerName();
    if (!owner.empty()) {
        replaceSmartQuotes(owner);
        owner.erase(std::remove(owner.begin(), owner.end(), '?'), owner.end());
    }
    const std::string date = formatCloudDate(documentDate());
    if (ConfirmWindow* prompt = getPromptWindow()) {
        prompt->setMessage(owner.empty() ? "There is a saved game on iCloud from " + date +
                                               ". Would you like to load your game from that data?"
                                         : "There is a saved game on iCloud by  '" + owner + "'  from " + date +
                                               ". Would you like to load your game from that data?");
        prompt->show(true, -1);
        // An existing window gets both handlers here. In the other branch the confirm handler goes
        // in through showKeyedConfirm, so only the cancel handler is added.
        prompt->addEventListener(ConfirmWindow::kCancelledEvent, FunctorWrapper(this, &IOSPluginCloud::detachPrompt));
        prompt->addEventListener(ConfirmWindow::kConfirmedEvent,
                                 FunctorWrapper(this, &IOSPluginCloud::startDownload));
    } else if (topLayer) {
        topLayer->setAlertText(kPromptAlertKey, owner.empty() ? "Your iCloud was updated on " + date +
                                                                    ". Would you like to load from this data?"
                                                              : "Your iCloud was updated by  '" + owner + "'  on " +
                                                                    date + ". Would you like to load from this data?");
        prompt = topLayer->showKeyedConfirm(kPromptAlertKey, FunctorWrapper(this, &IOSPluginCloud::startDownload), -1);
        setPromptWindow(prompt);
        if (prompt)
            prompt->addEventListener(ConfirmWindow::kCancelledEvent,
                                     FunctorWrapper(this, &IOSPluginCloud::detachPrompt));
    }
    dispatchEvent(kPromptShownEvent);
}

void IOSPluginCloud::detachPrompt(Event* event)
{
    // Works both as the cancel handler, with the window as event target, and as a direct call
    // without an event from updateTick, which then uses the current prompt window. A later prompt
    // may reuse the window and adds both handlers again, so both come off here.
    EventDispatcher* window = event && event->target ? static_cast<EventDispatcher*>(event->target)
                                                     : static_cast<EventDispatcher*>(getPromptWindow());
    if (!window)
        return;
    window->removeEventListener(ConfirmWindow::kCancelledEvent, FunctorWrapper(this, &IOSPluginCloud::detachPrompt));
    window->removeEventListener(ConfirmWindow::kConfirmedEvent, FunctorWrapper(this, &IOSPluginCloud::startDownload));
}

void IOSPluginCloud::startDownload(Event*)
{
    // Drops the held document and requests a new listing. Since documentReady is already set, the
    // reopening makes onDocumentOpened request a download, which applyDownload carries out on the
    // update tick.
    locateDocument();
    if (topLayer) {
        topLayer->setAlertText(kDownloadingAlertKey, "Downloading data...");
        topLayer->showKeyedAlertMessage(kDownloadingAlertKey, kDownloadingAlertType);
    }
    dispatchEvent(kDownloadStartedEvent);
}

void IOSPluginCloud::shutdown(Event*)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!initialised)
        return;
    delete cloudHelper;
    // The pointers are set to null because the destructor deletes them again, and mainTick tests
    // cloudHelper before using it.
    cloudHelper = nullptr;
    delete query;
    query = nullptr;
    releaseDocument();
    knownDate = 0.0;
    available = false;
    initialised = false;
    storeObserved = false;
}

void registerCloudPlugin()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    addGlobalEventListener(6, FunctorWrapper(&createCloudPlugin));
    addGlobalEventListener(3, FunctorWrapper(&removeCloudPlugin));
}
