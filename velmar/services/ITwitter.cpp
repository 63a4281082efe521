#include "velmar/services/ITwitter.h"

#include "velmar/engine/core/ErrorLog.h"

namespace {

ITwitter* current = nullptr;

}  // namespace

ITwitter::ITwitter() = default;

ITwitter::~ITwitter() = default;

void ITwitter::tweet(const std::string&, const std::string&, const std::string&)
{
    ++unsentPosts;
    logError(__FILE__, __func__, __LINE__, "no social network is installed: the post was not sent");
}

ITwitter* getTwitter()
{
    static ITwitter fallback;
    return current != nullptr ? current : &fallback;
}

void setTwitter(ITwitter* twitter)
{
    current = twitter;
}
