/*
 * Posts a text by opening a web address that carries it, for use when no platform plug-in is
 * current. tweet passes its text and link to openTweetIntent, which builds the address and hands
 * it to the networking service.
 */
#include "velmar/services/ITwitter.h"

#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/services/INetworking.h"
#include "velmar/services/ServiceSettings.h"

namespace {

void makeDefaultTwitter()
{
    if (currentTwitter == nullptr)
        currentTwitter = getDefaultTwitter();
}

void installDefaultTwitter(Event*)
{
    makeDefaultTwitter();
}

struct DefaultTwitterRegistration {
    DefaultTwitterRegistration()
    {
        makeDefaultTwitter();
        addGlobalEventListener(7, FunctorWrapper(&installDefaultTwitter));
    }
} defaultTwitterRegistration;

}  // namespace

ITwitter* currentTwitter = nullptr;

ITwitter* getDefaultTwitter()
{
    static auto* instance = new ITwitter();
    return instance;
}

void setTwitter(ITwitter* twitter)
{
    currentTwitter = twitter != nullptr ? twitter : getDefaultTwitter();
}

std::string makeTweetIntentUrl(const std::string& text, const std::string& link)
{
    // The whole value is one query parameter: a "&" or "#" in the text must
    // not end it.
    const std::string value = link.empty() ? text : text + ": " + link;
    // Text "Hi" with link "x" is encoded as the single value "Hi: x"; an empty text with a link
    // still keeps the leading ": ".
    return "https://" + getServiceSetting("socialHost") + "/intent/tweet?text=" + urlEncode(value);
}

void openTweetIntent(const std::string& text, const std::string& link)
{
    // openURL escapes the whole address.
    getNetworking()->openURL(makeTweetIntentUrl(text, link));
}

ITwitter::ITwitter()
{
    className = "ITwitter";
}

ITwitter::~ITwitter() = default;

bool ITwitter::canTweet()
{
    return false;
}

bool ITwitter::tweet(const std::string& text, const std::string&, const std::string& link)
{
    // The image name is ignored, and the true below says only that the page was requested, not
    // that anything was posted.
    openTweetIntent(text, link);
    return true;
}
