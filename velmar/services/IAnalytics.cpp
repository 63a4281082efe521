/*
 * Provides an analytics instance that accepts events and drops them, so callers need no special
 * case when no real service is set. A static registration object makes it current as the program
 * loads, and global event 7 repeats the attempt; setAnalytics swaps in another instance and never
 * leaves the pointer null.
 */
#include "velmar/services/IAnalytics.h"

#include "velmar/engine/core/GlobalEvents.h"

IAnalytics* currentAnalytics = nullptr;

namespace {

void makeDefaultAnalytics()
{
    // An instance set earlier is kept, so running this again on event 7 does no harm.
    if (currentAnalytics == nullptr)
        currentAnalytics = getDefaultAnalytics();
}

void installDefaultAnalytics(Event*)
{
    makeDefaultAnalytics();
}

struct DefaultAnalyticsRegistration {
    DefaultAnalyticsRegistration()
    {
        makeDefaultAnalytics();
        addGlobalEventListener(7, FunctorWrapper(&installDefaultAnalytics));
    }
} defaultAnalyticsRegistration;

}  // namespace

IAnalytics::IAnalytics()
{
    className = "IAnalytics";
}

IAnalytics::~IAnalytics() = default;

void IAnalytics::logEvent(const std::string&) {}

void IAnalytics::logEventWithParameters(const std::string&, const std::string&, const std::string&,
                                        const std::string&, const std::string&, const std::string&,
                                        const std::string&, const std::string&, const std::string&,
                                        const std::string&, const std::string&, const std::string&,
                                        const std::string&)
{
}

void IAnalytics::reservedOperation1() {}

void IAnalytics::reservedOperation2() {}

IAnalytics* getDefaultAnalytics()
{
    static IAnalytics* instance = new IAnalytics();
    return instance;
}

void setAnalytics(IAnalytics* analytics)
{
    // The replaced instance is not deleted; its lifetime stays with whoever made it.
    currentAnalytics = analytics != nullptr ? analytics : getDefaultAnalytics();
}
