/*
 * Hands a post from the caller to the main tick: tweet stores the text, image name and link, and
 * the next global event 8 moves them into a posting sheet. If the sheet can't post, tweet opens
 * the web intent at once instead. There is one pending slot, not a queue, so a second post made
 * before the tick replaces the first.
 */
#include "velmar/platform/ios/IOSPluginTwitter.h"

#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/platform/linux/PostingSheet.h"

namespace {

IOSPluginTwitter* plugin = nullptr;

void createTwitterPlugin(Event*)
{
    if (plugin == nullptr)
        plugin = new IOSPluginTwitter();
    setTwitter(plugin);
}

void removeTwitterPlugin(Event*)
{
    // Must come before the delete, or currentTwitter would keep pointing at the freed plug-in; one
    // that another caller made current stays.
    if (currentTwitter == plugin)
        setTwitter(nullptr);
    delete plugin;
    plugin = nullptr;
}

}  // namespace

IOSPluginTwitter::IOSPluginTwitter()
{
    className = "IOSPluginTwitter";
    addGlobalEventListener(8, FunctorWrapper(this, &IOSPluginTwitter::onMainTick));
}

IOSPluginTwitter::~IOSPluginTwitter()
{
    removeGlobalEventListener(8, FunctorWrapper(this, &IOSPluginTwitter::onMainTick));
}

bool IOSPluginTwitter::canTweet()
{
    return PostingSheet::canPost();
}

bool IOSPluginTwitter::tweet(const std::string& text, const std::string& imageName, const std::string& link)
{
    if (canTweet()) {
        ThreadLockHolder hold(pendingLock);
        pendingText = text;
        pendingImageName = imageName;
        pendingLink = link;
        return true;
    }
    openTweetIntent(text, link);
    // Drops a post still waiting for the tick, so that no sheet follows the intent. The lock is
    // not held while the intent opens.
    ThreadLockHolder hold(pendingLock);
    pendingText.clear();
    pendingImageName.clear();
    pendingLink.clear();
    return true;
}

void IOSPluginTwitter::onMainTick(Event*)
{
    showPendingComposer();
}

void IOSPluginTwitter::showPendingComposer()
{
    PostingSheet sheet;
    {
        // The inner block frees the lock before the alert and the sheet, so tweet never waits for
        // them.
        ThreadLockHolder hold(pendingLock);
        if (pendingText.empty() && pendingImageName.empty() && pendingLink.empty())
            return;
        sheet.setInitialText(pendingText);
        if (!pendingImageName.empty())
            sheet.addImage(pendingImageName);
        if (!pendingLink.empty())
            sheet.addURL(pendingLink);
        // Emptied under the same lock as the reading: a later tick shows nothing twice, and no
        // newer post is lost in between.
        pendingText.clear();
        pendingImageName.clear();
        pendingLink.clear();
    }
    if (topLayer != nullptr)
        topLayer->showKeyedAlert("loading", false, 5503);
    sheet.setCompletionHandler([this] { onSheetFinished(); });
    sheet.present();
}

void IOSPluginTwitter::onSheetFinished()
{
    if (topLayer != nullptr)
        topLayer->closeAlert("loading");
}

void registerTwitterPlugin()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    addGlobalEventListener(6, FunctorWrapper(&createTwitterPlugin));
    addGlobalEventListener(2, FunctorWrapper(&removeTwitterPlugin));
}
