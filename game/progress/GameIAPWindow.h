#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/ui/Window.h"

class AppStoreProduct;
class Button;
class Event;
class IStore;
class List;

// The store window: the products of the current store as rows of a list,
// a click buying one unit, and the restore row. It listens to every event of
// the store it was made with, open or not, and hands out what each 1233
// grants, whoever started the purchase or restore.
//
// States: 0 loading product data, 1 idle, 2 purchase in progress, 3 restore
// in progress; "Loading..." covers the screen in 0, 2 and 3.
class GameIAPWindow : public Window {
public:
    static constexpr int16_t kLoadingState = 0;
    static constexpr int16_t kIdleState = 1;
    static constexpr int16_t kPurchasingState = 2;
    static constexpr int16_t kRestoringState = 3;
    static constexpr int32_t kRowClickEvent = 1939;
    static constexpr const char* kListName = "list";
    static constexpr const char* kRestoreText = "Restore Purchases";

    GameIAPWindow();
    ~GameIAPWindow() override;

    // Creates the row list once.
    virtual void createList();
    // Asks the store for product data and waits for it (state 0).
    virtual void requestProducts();
    // Fills the list once, when the store holds product records.
    virtual void buildProductRows();
    virtual Button* createProductRow(AppStoreProduct* record);
    virtual Button* createRestoreRow();
    virtual void onRestorePressed(Event* event = nullptr);
    virtual void onProductPressed(Event* event = nullptr);
    // One unit, when the device may pay.
    virtual void buyProduct(const std::string& productId);
    // Hands out one unit of the product and saves the player.
    virtual void onPurchased(const std::string& productId);

    // Does nothing before the list exists; values outside 0-3 are refused.
    bool setState(int16_t newState) override;
    void handleEvent(Event* event) override;
    void opened() override;

    List* getList() const { return list; }
    bool areRowsBuilt() const { return rowsBuilt; }
    // The store whose events the window hands out (the current one when made).
    IStore* getStore() const { return store; }

protected:
    void showKeyedAlert(const std::string& key) const;
    void showAlertText(const std::string& text) const;
    // Gives the product's currency and saves, as every window does.
    void grantAndSave(const std::string& productId);

    bool rowsBuilt = false;
    bool listCreated = false;
    bool showRestoreRow = false;
    List* list = nullptr;
    // Not owned; the window stops listening in its destructor.
    IStore* store = nullptr;
};
