// The store window drawn headless from the game's content with the shipped
// products, one kept product owned: pictures of all products and of the
// mineral packs with the restore row, for a person to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/progress/IAPWindow.h"
#include "tests/game/windows/GameContentGLTest.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/List.h"
#include "velmar/platform/linux/LocalStoreService.h"
#include "velmar/services/IStore.h"

namespace {

constexpr int32_t kBackdrop = 0x203040;
constexpr const char* kPrefix = "com.quenmarshmedia.cindervale.";

// The shipped products as the platform would describe them.
class ShippedStore : public IStore {
public:
    // Turns the products file into records with the service's own parser, without running the
    // service. The result of parsing is kept in a member because a constructor cannot use a fatal
    // assertion; SetUp checks it.
    ShippedStore()
    {
        productIdPrefix = kPrefix;
        std::ifstream in(CV_SHIPPED_PRODUCTS, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::vector<LocalStoreProduct> products;
        std::string error;
        parsed = LocalStoreService::parseProducts(text.str(), products, error);
        for (const LocalStoreProduct& product : products) {
            // Both lists are filled, since a row needs a registered id as well as a record for it.
            registeredIds.push_back(product.id);
            auto* record = new AppStoreProduct();
            record->id = product.id;
            record->title = product.title;
            record->description = product.description;
            char price[32];
            // Two decimals after a dollar sign, so 0.99 becomes "$0.99".
            std::snprintf(price, sizeof price, "$%.2f", product.price);
            record->priceText = price;
            record->consumable = isConsumable(product.id);
            loadedProducts.push_back(record);
        }
        // Owned and not consumable, as its id lacks ".rare", so the pictures include a locked row.
        ownedCounts[kPrefix + std::string("experiencedoubler")] = 1;
    }
    // Goes by the id alone. The prefix ends in a dot, so prefix plus "rare1" contains ".rare" and
    // counts as consumable.
    bool isConsumable(const std::string& id) override { return id.find(".rare") != std::string::npos; }
    bool parsed = false;
};

class StoreWindowGLTest : public GameContentGLTest {
protected:
    void SetUp() override
    {
        GameContentGLTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so this one has to stop
        // by itself.
        if (HasFatalFailure())
            return;
        savedStore = currentStore;
        setStore(&store);
        ASSERT_TRUE(store.parsed);
    }
    void TearDown() override
    {
        // The base takes its content down while this store is still current; the earlier store
        // comes back afterwards.
        GameContentGLTest::TearDown();
        setStore(savedStore);
    }

    IAPWindow* open(int32_t category)
    {
        // The backdrop is painted before the window is added, so the window is drawn over a known
        // colour. The frames then let the opening finish before a picture is taken.
        fill(kBackdrop, 0.0f, 0.0f, 480.0f, 320.0f);
        auto* window = new IAPWindow();
        layer->addWindow(window);
        window->show(true, -1);
        window->showCategory(category);
        frames(60);
        EXPECT_TRUE(window->isOpen());
        return window;
    }

    ShippedStore store;
    IStore* savedStore = nullptr;
};

TEST_F(StoreWindowGLTest, TheRowsShowTheirProductsOverTheWindow)
{
    IAPWindow* window = open(IAPWindow::kAllCategory);
    List* list = window->getList();
    ASSERT_GE(list->count(), 7);
    const Picture picture = drawAndSavePicture(CV_WINDOW_PICTURES_DIR, "store-window.png");

    // A pack's row: the rows' slate blue over the window, blue above red.
    DisplayObject* pack = list->findItemByName(kPrefix + std::string("rare1"));
    ASSERT_NE(pack, nullptr);
    // A spot near the top right corner of the row. Index 0 is red and index 2 is blue. It also
    // serves as the reference brightness for the header check.
    const std::vector<uint8_t> packPixel = pixelUnder(picture, pack, pack->width - 40.0f, 3.0f);
    EXPECT_GT(packPixel[2], packPixel[0]);
    // Its header is drawn: some pixel of the header's line is far lighter than the row.
    bool headerDrawn = false;
    // Which pixels the letters cover is not fixed, so a strip of 110 by 14 points is searched
    // until one is more than 80 brighter in green than the row.
    for (float x = 10.0f; x < 120.0f && !headerDrawn; x += 1.0f)
        for (float y = 10.0f; y < 24.0f && !headerDrawn; y += 1.0f)
            headerDrawn = pixelUnder(picture, pack, x, y)[1] > packPixel[1] + 80;
    EXPECT_TRUE(headerDrawn);
}

TEST_F(StoreWindowGLTest, TheMineralPacksEndWithTheAmberRestoreRow)
{
    IAPWindow* window = open(IAPWindow::kMineralsCategory);
    List* list = window->getList();
    // Five packs and the restore row, which therefore sits at index 5.
    ASSERT_EQ(list->count(), 6);
    DisplayObject* restore = list->getItem(5);
    // The restore row is scrolled into view before the picture, because a pixel can be sampled
    // only where the row is drawn.
    list->scrollToItem(restore, 1, 0.0f);
    frames(2);
    const Picture picture = drawAndSavePicture(CV_WINDOW_PICTURES_DIR, "store-window-minerals.png");
    const std::vector<uint8_t> amber = pixelUnder(picture, restore, 4.0f, restore->height - 4.0f);
    EXPECT_GT(amber[0], amber[2] + 60) << "red well above blue in the restore row";
}

}  // namespace
