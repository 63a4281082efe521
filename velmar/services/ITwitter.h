#pragma once

#include <string>

#include "velmar/engine/core/EventDispatcher.h"

// Posting a short text, with an optional image and link, to the social
// network. The default instance cannot post itself: it opens the network's web
// intent page through the networking service. The platform plug-in shows the
// system's posting sheet when it can.
class ITwitter : public EventDispatcher {
public:
    ITwitter();
    ~ITwitter() override;

    virtual bool canTweet();
    // Always true.
    virtual bool tweet(const std::string& text, const std::string& imageName, const std::string& link);
};

// "https://" + the social host + "/intent/tweet?text=" + the percent-encoded
// text, followed by ": " + link when there is one; the image is not part of it.
std::string makeTweetIntentUrl(const std::string& text, const std::string& link);
// Opens the web intent through the current networking service.
void openTweetIntent(const std::string& text, const std::string& link);

// The current instance; the default one until a plug-in is set.
extern ITwitter* currentTwitter;
// Made on first use, never deleted.
ITwitter* getDefaultTwitter();
// Makes the instance current (null: the default one again); not owned.
void setTwitter(ITwitter* twitter);
