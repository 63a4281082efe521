#pragma once

#include <string>

#include "velmar/engine/core/EventDispatcher.h"

// Named usage events with up to six key/value pairs. No analytics plug-in
// exists: the default instance ignores every event.
class IAnalytics : public EventDispatcher {
public:
    IAnalytics();
    ~IAnalytics() override;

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
};

extern IAnalytics* currentAnalytics;
IAnalytics* getDefaultAnalytics();
