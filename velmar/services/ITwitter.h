#pragma once

#include <cstdint>
#include <string>

// Posting a text to the social network. This default instance has no
// composer and no network: it logs that the post was not sent and counts it.
// A platform plug-in replaces it.
class ITwitter {
public:
    ITwitter();
    virtual ~ITwitter();

    virtual void tweet(const std::string& text, const std::string& secondText, const std::string& thirdText);

    int32_t unsentPosts = 0;
};

ITwitter* getTwitter();
// Makes the instance current (null: the default one again); not owned.
void setTwitter(ITwitter* twitter);
