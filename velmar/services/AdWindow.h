#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/ui/Window.h"

class Button;
class Event;
class Sprite;

// A promotional window: an image that, tapped, opens a web address (a target
// containing ".") or the store page of the app of that name. The time it was
// last shown is kept per target in the device section.
class AdWindow : public Window {
public:
    static constexpr int32_t kImagePart = 8;
    static constexpr const char* kConfirmText =
        "This will close the application. Are you sure you want to continue?";

    AdWindow(const std::string& target, const std::string& image);
    ~AdWindow() override;

    void updateLayout() override;
    void onOpen() override;
    void opened() override;
    void closed() override;

    virtual bool wasShown();
    virtual int64_t getLastShownTime();
    virtual int64_t secondsSinceShown();
    virtual void onViewPressed(Event* event = nullptr);
    virtual void openTarget();
    void onOpenConfirmed(Event* event = nullptr);

    Sprite* image = nullptr;
    Button* viewButton = nullptr;
    int32_t minimumInterval = 999999999;
    bool confirmBeforeOpening = false;
    bool fitToImage = true;
    std::string target;
};
