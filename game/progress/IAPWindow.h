#pragma once

#include <cstdint>
#include <string>

#include "game/progress/GameIAPWindow.h"

class DisplayObject;

// The game's store window: rows with title, price and description, the
// product categories, the restore row, owned kept products locked, bots
// unlocked by their products and "Purchase Complete!" for a purchase it
// started.
class IAPWindow : public GameIAPWindow {
public:
    // Categories: all products, the mineral packs, the bots.
    static constexpr int32_t kAllCategory = 0;
    static constexpr int32_t kMineralsCategory = 1;
    static constexpr int32_t kBotsCategory = 2;
    static constexpr int32_t kBotTypeCode = 13;
    static constexpr const char* kPurchaseCompleteText = "Purchase Complete!";

    IAPWindow();
    ~IAPWindow() override;

    void createList() override;
    void buildProductRows() override;
    Button* createProductRow(AppStoreProduct* record) override;
    Button* createRestoreRow() override;
    void onPurchased(const std::string& productId) override;

    // Refills the list with one category's products and the restore row.
    virtual void showCategory(int32_t newCategory);
    // Shows a row as owned: dimmed, disabled, no price.
    virtual void lockRow(DisplayObject* row);

    // Scrolls the list to the product's row and flashes a frame round it;
    // false when no row has that id.
    bool highlightProduct(const std::string& productId);
    int32_t getCategory() const { return category; }

protected:
    int32_t category = -1;
};

// A white frame round a list row that flashes once and goes: where the store
// was opened at a product.
void flashRowFrame(DisplayObject* row);
