#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "game/windows/BlockReferenceWindow.h"

class DisplayObject;
class GameCurrencyAmount;
class LabelButton;
class Slider;
class TextField;

// The Get (28) and Put (29) actions of a storage block: one slider per
// currency the block stores, "DO IT!" to queue the transfer and, for Put, a
// running pending storage total. The action itself checks the amounts again
// when it runs.
class BlockResourcesWindow : public BlockReferenceWindow {
public:
    static constexpr float kWidth = 384.0f;
    static constexpr float kHeight = 256.0f;
    static constexpr int32_t kGet = 28;
    static constexpr int32_t kPut = 29;
    static constexpr int32_t kOverCapacityColor = 0xCC4033;
    static constexpr int32_t kInfoColor = 0xCCCCCC;

    BlockResourcesWindow();
    ~BlockResourcesWindow() override;

    // ---- virtual operations, in slot order ----
    virtual void onTransferButton(Event* event = nullptr);
    virtual void transfer();
    virtual void onFrame(Event* event = nullptr);

    void setBlock(Block* block) override;
    void setBlockForAction(Block* block, GameAction* action) override;
    void opened() override;
    void closed() override;

    // The slider of a currency, or null before its first use.
    Slider* getSlider(const std::string& currency) const;
    TextField* getTitle() const { return titleText; }
    TextField* getInfo() const { return infoText; }
    LabelButton* getTransferButton() const { return transferButton; }
    DisplayObject* getIconColumn(int32_t side) const { return side == 0 ? leftIcons : rightIcons; }
    int32_t getStoredTotalAtOpening() const { return storedTotalAtOpening; }

    int32_t localPlayer = 0;

private:
    Slider* sliderFor(const std::string& currency);
    // The followed block's stored amount, or null.
    GameCurrencyAmount* storedAmount() const;
    void addIcons(const std::string& currency, float y);

    int32_t storedTotalAtOpening = 0;
    std::map<std::string, Slider*> sliders;
    TextField* titleText = nullptr;
    TextField* infoText = nullptr;
    LabelButton* transferButton = nullptr;
    DisplayObject* leftIcons = nullptr;
    DisplayObject* rightIcons = nullptr;
    bool listening = false;
};
