#pragma once

#include <string>

#include "velmar/engine/core/EventDispatcher.h"

// Named usage events with up to six key/value pairs. No analytics plug-in
// exists: the default instance ignores every event.
class IAnalytics : public EventDispatcher {
public:
    IAnalytics();
    ~IAnalytics() override;

    virtual void logEvent(const std::string& eventName);
    // Unused pairs are left empty.
    virtual void logEventWithParameters(const std::string& eventName, const std::string& key1 = std::string(),
                                        const std::string& value1 = std::string(),
                                        const std::string& key2 = std::string(),
                                        const std::string& value2 = std::string(),
                                        const std::string& key3 = std::string(),
                                        const std::string& value3 = std::string(),
                                        const std::string& key4 = std::string(),
                                        const std::string& value4 = std::string(),
                                        const std::string& key5 = std::string(),
                                        const std::string& value5 = std::string(),
                                        const std::string& key6 = std::string(),
                                        const std::string& value6 = std::string());
    // Kept for the interface's layout; nothing calls them.
    virtual void reservedOperation1();
    virtual void reservedOperation2();
};

// The current instance; the default one until a plug-in is set.
extern IAnalytics* currentAnalytics;
// Made on first use, never deleted.
IAnalytics* getDefaultAnalytics();
// Makes the instance current (null: the default one again); not owned.
void setAnalytics(IAnalytics* analytics);
