#pragma once

#include <string>
#include <vector>

#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/Object.h"

// A top layer that writes down the alerts it is asked to open and close.
class AdsRecordingTopLayer : public TopLayer {
public:
    AlertWindow* showAlert(const std::string& text, bool, int32_t type) override
    {
        shown.push_back("alert " + text + " " + std::to_string(type));
        return nullptr;
    }
    AlertWindow* showKeyedAlert(const std::string& key, bool, int32_t type) override
    {
        shown.push_back("key " + key + " " + std::to_string(type));
        return nullptr;
    }
    void closeAlert(const std::string& name) override { shown.push_back("close " + name); }
    std::vector<std::string> shown;
};

// An ad event as one line: its code, then its int and string values by name.
inline std::string adEventLine(Event* event)
{
    auto* data = static_cast<DataEvent*>(event);
    std::string line = std::to_string(event->type);
    for (const auto& [key, value] : data->intValues)
        line += " " + key + "=" + std::to_string(value);
    for (const auto& [key, value] : data->stringValues)
        line += " " + key + "=" + value;
    return line;
}

class AdEventLog : public Object {
public:
    void onEvent(Event* event) { lines.push_back(adEventLine(event)); }
    std::vector<std::string> take()
    {
        std::vector<std::string> taken;
        taken.swap(lines);
        return taken;
    }
    std::vector<std::string> lines;
};
