// The crafting and modification windows driven as a player would, over the
// local catalogue table with a handful of entries made craftable.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/GameTopLayer.h"
#include "game/app/MainMenu.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/BuildableObjectModification.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/CraftingModWindow.h"
#include "game/windows/CraftingStore.h"
#include "game/progress/IAPWindow.h"
#include "game/windows/CraftingWindow.h"
#include "game/world/GameSession.h"
#include "tests/game/windows/FocusKeysSupport.h"
#include "tests/game/windows/UiFramesSupport.h"
#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/ui/LabelBox.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/ListLabelButton.h"
#include "velmar/engine/ui/ScrollPane.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/ToggleManager.h"
#include "velmar/io/DataManager.h"

namespace {

// Every question, alert and cost confirmation, answered by the test.
class AskingTop : public TopLayerKD {
public:
    // Returns no window, so the code under test must not depend on getting one back.
    AlertWindow* showAlertMessage(const std::string& text, int32_t) override
    {
        alerts.push_back(text);
        return nullptr;
    }
    // Keeps the question and the functor that a yes would call. Nothing is answered here, so a
    // test can first check that asking alone has changed nothing.
    ConfirmWindow* showConfirm(const std::string& text, const FunctorWrapper& answer, int32_t) override
    {
        questions.push_back(text);
        yes = answer;
        return nullptr;
    }
    // Cost questions go into the same list as plain ones, which keeps their common order. The
    // total is stored as a number, because the amount belongs to the caller.
    ConfirmWindow* showCostConfirm(const std::string& text, const GameCurrencyAmount& amount,
                                   const FunctorWrapper& answer) override
    {
        questions.push_back(text);
        costTotals.push_back(amount.getTotal());
        yes = answer;
        return nullptr;
    }
    // Stands for the player pressing yes on the latest question. A test that wants no for an
    // answer just does not call it.
    void answerYes()
    {
        Event ok(5600);
        yes.callEvent(&ok);
    }
    std::vector<std::string> alerts;
    std::vector<std::string> questions;
    std::vector<int32_t> costTotals;
    // Holds one functor: each new question replaces the one before. It is not cleared by an
    // answer, which lets a test answer the same question twice.
    FunctorWrapper yes;
};

// Catalogue ids. They also serve as the values of the list's rows, so a test selects an entry by
// its id. Each falls under the sub-header its kind belongs to.
constexpr int32_t kBlock = 5;
constexpr int32_t kSecondBlock = 6;
constexpr int32_t kAddOn = 150;
constexpr int32_t kGun = 200;
constexpr int32_t kBot = 300;

class CraftingWindowsTest : public UITest {
protected:
    // Sets up a catalogue of real entries with all of them hidden; what a test makes craftable is
    // then the whole of the list.
    void SetUp() override
    {
        UITest::SetUp();
        registerUiFrames();
        addTextureFrame("ui_icon_lock", "ui_test_atlas.png", 14.0f, 16.0f, 0.0f, 300.0f, 1.0f);
        previousTop = topLayer;
        topLayer = &top;
        resetCurrentPlayer();
        currentPlayerProfile().characterLevel = 5;
        setCostOverride(false);
        // The prices that craftable() and allow() put on entries are in these three currencies:
        // green for crafting, blue for slots and white for modifications.
        for (const char* rare : {"rare_blue", "rare_green", "rare_white"})
            registerCurrency(rare, rare, "", "", 0, -1);
        // The old table is destroyed before the templates and the local table are made anew, so
        // that no change to an entry survives from an earlier test.
        BuildableObjectCatalogue::get().destroyAll();
        rebuildBuildableObjectTemplates();
        createBuildableObjects(0);
        // Nothing listed but what a test makes craftable.
        for (BuildableObject* entry : BuildableObjectCatalogue::get().getLocalTable())
            if (entry != nullptr)
                entry->hidden = true;
    }
    void TearDown() override
    {
        // The screen releases both windows.
        Window::classDispatcher.removeAllEventListeners();
        // The entries go before the currencies in which they are priced.
        BuildableObjectCatalogue::get().destroyAll();
        clearCurrencies();
        setCostOverride(false);
        resetCurrentPlayer();
        topLayer = previousTop;
        UITest::TearDown();
    }

    // A listed entry: locked with a price in rare green, or unlocked with slots.
    BuildableObject* craftable(int32_t id, const std::string& name, bool locked, int32_t defaultSlots)
    {
        // The catalogue owns the entry. The pointer is good until the local table is made again,
        // for instance by selecting a player; after that the entry has to be fetched anew.
        BuildableObject* entry = getBuildableObject(id, 0);
        entry->hidden = false;
        entry->name = name;
        // The default and the current state are set to the same value, so the entry counts as
        // unchanged. A test that wants a change to be saved sets the two apart.
        entry->unlockedByDefault = entry->unlocked = !locked;
        entry->defaultModificationSlots = entry->modificationSlots = defaultSlots;
        // Zero means that no extra slot can be bought; a test that wants the offer raises it.
        entry->maxModificationSlots = 0;
        entry->craftingCost->clear();
        if (locked)
            entry->craftingCost->add("rare_green", 5);
        entry->modificationSlotCost->clear();
        entry->modificationSlotCost->add("rare_blue", 12);
        // Both lists are emptied here, so allow() and any installing have to come after this call.
        entry->allowedModifications.clear();
        entry->installedModifications.clear();
        return entry;
    }
    // Makes one modification possible for the entry at a price in rare white. A limit of 0 means
    // any number of them, as long as there are free slots.
    BuildableObjectModification* allow(BuildableObject* entry, int32_t modId, int32_t price, int32_t maxPerObject)
    {
        BuildableObjectModification* mod = entry->addAllowedModification(modId);
        mod->rareCost->clear();
        mod->rareCost->add("rare_white", price);
        mod->maxPerObject = maxPerObject;
        return mod;
    }
    void open(int32_t selectId)
    {
        // The modification window comes first, because the crafting window is given it to open
        // later.
        modWindow = new CraftingModWindow();
        window = new CraftingWindow(modWindow);
        screen->addWindow(modWindow);
        screen->addWindow(window);
        window->show(false, -1);
        frames(2);
        // Without an id the window keeps the selection it makes by itself, which is what the test
        // of the list looks at.
        if (selectId >= 0)
            window->getToggleManager()->selectByValue(selectId, true);
    }
    static int32_t wallet(const char* rare) { return getCurrencyAmount(rare, CurrencyOwner::kCurrentWallet); }
    // Sends the click straight to the button, so it arrives even at one that is hidden. Some tests
    // use this to show that a hidden button does nothing. A null button fails the test and the
    // rest of this helper is skipped.
    static void click(Button* button)
    {
        ASSERT_NE(button, nullptr);
        button->dispatchEvent(kButtonClick);
    }
    // The "CRAFT" of a modification's row in the modification window.
    LabelButton* modCraftButton(int32_t modId) const
    {
        // Looks through the direct children of each row for the button whose value is the
        // modification's id. Rows without one are passed over, and null is left for click() to
        // report.
        for (DisplayObject* row : modWindow->getModList()->getItems())
            for (int32_t i = 0; i < row->getNumChildren(); ++i)
                if (auto* button = dynamic_cast<LabelButton*>(row->getChildAt(i)); button && button->value == modId)
                    return button;
        return nullptr;
    }
    std::string slotLabel(int32_t index) const
    {
        ListLabelButton* slot = window->getSlotButton(index);
        // A missing slot gives a text of its own, so a failed comparison shows that the slot is
        // not there.
        return slot != nullptr ? slot->getLabel() : "(none)";
    }

    AskingTop top;
    TopLayer* previousTop = nullptr;
    // Both stay null until open() is called and belong to the screen afterwards.
    CraftingModWindow* modWindow = nullptr;
    CraftingWindow* window = nullptr;
};

// The list's rows in order: sub-headers as "# text", entries by name with
// "*" for a lock.
std::vector<std::string> listRows(CraftingWindow* window)
{
    // Turns the list into plain text, so that headers, order and locks are compared in one step.
    // The lock is found by the name of the row's child; items of another type are left out.
    std::vector<std::string> rows;
    for (DisplayObject* item : window->getObjectList()->getItems()) {
        if (auto* header = dynamic_cast<LabelBox*>(item)) {
            rows.push_back("# " + header->getTextField()->getText());
        } else if (auto* row = dynamic_cast<LabelToggle*>(item)) {
            rows.push_back(row->getSelectedLabel() + (row->getChildByName("lock") != nullptr ? "*" : ""));
        }
    }
    return rows;
}

}  // namespace

TEST_F(CraftingWindowsTest, TheListShowsWhatCanBeCraftedOrModifiedUnderTheSubHeaderOfItsKind)
{
    craftable(kBlock, "Stone", true, 0);               // locked by default
    craftable(kSecondBlock, "Brick", false, 1);        // slots by default
    craftable(kAddOn, "Spike", false, 2);              // an add-on follows the blocks
    craftable(kGun, "Pistol", false, 1);
    craftable(kBot, "Digger", true, 0);
    BuildableObject* level = craftable(kBot + 1, "Guard", false, 1);
    level->requiredCharacterLevel = 9;                 // above the player's 5: locked for now
    BuildableObject* plain = craftable(kGun + 1, "Rifle", false, 0);
    (void)plain;                                       // neither locked nor slotted: not listed
    BuildableObject* hidden = craftable(kGun + 2, "Barracks gun", true, 1);
    hidden->hidden = true;
    open(-1);

    // The order follows the ids and not the names: Stone is 5 and comes before Brick, which is 6.
    // The add-on has id 150 and gets no header of its own.
    EXPECT_EQ(listRows(window), (std::vector<std::string>{"# Blocks", "Stone*", "Brick", "Spike", "# Equipment",
                                                          "Pistol", "# Bots", "Digger*", "Guard*"}));
    // The first row is selected at once, without a click.
    ASSERT_NE(window->getSelected(), nullptr);
    EXPECT_EQ(window->getSelected()->catalogueId, kBlock);
    // The row says "Stone" while the title adds the kind of object. The add-on's title takes a
    // plural, and the bot's stays as it is.
    EXPECT_EQ(window->getTitleField()->getText(), "Stone Blocks");
    window->getToggleManager()->selectByValue(kAddOn, true);
    EXPECT_EQ(window->getTitleField()->getText(), "Spikes");
    window->getToggleManager()->selectByValue(kBot + 1, true);
    EXPECT_EQ(window->getTitleField()->getText(), "Guard");
    // rfind with position 0 asks whether the text begins with this sentence, so whatever follows
    // it is left open.
    EXPECT_EQ(window->getDescriptionField()->getText().rfind(
                  "Your character needs to be at least level 9 to use this object. You are currently level 5.", 0),
              0u);
    EXPECT_EQ(window->getModsLayout()->alpha, 0.0f) << "no slots below the level";
    EXPECT_EQ(window->getButtonsRow()->alpha, 0.0f) << "unlocked: nothing to craft or buy";
    // The slot exists although its layout is invisible. A click sent to it must be turned down
    // with a sentence and must not open the modification window.
    click(window->getSlotButton(0));
    ASSERT_EQ(top.alerts.size(), 1u);
    EXPECT_EQ(top.alerts[0],
              "Your character needs to be at least level 9 before you can modify this object. You are currently "
              "level 5.");
    EXPECT_FALSE(modWindow->isOpen());
}

TEST_F(CraftingWindowsTest, CraftingPaysOnlyWhenAffordableUnlocksForGoodAndReachesTheProfile)
{
    BuildableObject* stone = craftable(kBlock, "Stone", true, 0);
    // No slots now and two at most, so that the extra slot is offered as soon as the entry is
    // unlocked.
    stone->maxModificationSlots = 2;
    // One short of the price of 5 that craftable() sets.
    setCurrencyAmount("rare_green", 4, CurrencyOwner::kCurrentWallet);
    // Costs are off in play; the window tests and pays for real.
    setCostOverride(true);
    open(kBlock);
    // The window switches the flag off while it is open and brings the old value back when it
    // closes, which is checked further down.
    EXPECT_FALSE(isCostOverride());
    EXPECT_EQ(window->getButtonsRow()->alpha, 1.0f);
    EXPECT_EQ(window->getCraftButton()->alpha, 1.0f);
    EXPECT_EQ(window->getBuyButton()->alpha, 0.0f) << "no product id";
    // The order in the row is fixed: BUY, then CRAFT, then the costs. BUY keeps its place even
    // while it is invisible.
    EXPECT_EQ(window->getButtonsRow()->getChildAt(0), window->getBuyButton());
    EXPECT_EQ(window->getButtonsRow()->getChildAt(1), window->getCraftButton());
    EXPECT_EQ(window->getButtonsRow()->getChildAt(2)->name, "rare_green") << "then the costs";

    click(window->getCraftButton());
    ASSERT_EQ(top.questions.size(), 1u);
    EXPECT_EQ(top.questions[0], kNotEnoughToCraftText);
    EXPECT_EQ(wallet("rare_green"), 4) << "nothing paid";
    EXPECT_FALSE(stone->unlocked);
    // A yes leads on to the store. None is set up in this test, so the player gets an alert and
    // neither the wallet nor the entry changes.
    top.answerYes();
    ASSERT_EQ(top.alerts.size(), 1u);
    EXPECT_EQ(top.alerts[0], kStoreUnavailableText) << "no store yet: the player is told";

    // Enough this time: 7 - 5 leaves 2.
    setCurrencyAmount("rare_green", 7, CurrencyOwner::kCurrentWallet);
    click(window->getCraftButton());
    EXPECT_EQ(wallet("rare_green"), 2);
    EXPECT_TRUE(stone->unlocked);
    EXPECT_EQ(listRows(window), (std::vector<std::string>{"# Blocks", "Stone"})) << "the lock is gone";
    EXPECT_EQ(window->getButtonsRow()->alpha, 0.0f);
    EXPECT_EQ(window->getModsLayout()->alpha, 1.0f);
    // No slots yet and room for two: the extra slot, and the pane scrolls to it.
    EXPECT_NE(window->getModsLayout()->getChildByName(CraftingWindow::kExtraSlotName), nullptr);
    // The scroll runs over several frames, so its end position is checked after thirty.
    frames(30);
    EXPECT_FLOAT_EQ(window->getPane()->getScrollY(), window->getPane()->getMaxScrollY());
    // The button is invisible by now but still receives the click. The entry is unlocked already,
    // so nothing is charged again.
    click(window->getCraftButton());
    EXPECT_EQ(wallet("rare_green"), 2) << "crafted once only";

    window->hide(false);
    frames(2);
    EXPECT_TRUE(isCostOverride()) << "the flag is back after closing";

    // The unlock is what the player's save keeps of the catalogue.
    dataEntries.clear();
    // Selecting a player rebuilds the local table, so the entry is fetched again by id below and
    // the earlier pointer is no longer used.
    ASSERT_TRUE(selectPlayer("player"));
    // Locked by default but unlocked now: this difference is what makes the entry worth saving.
    getBuildableObject(kBlock, 0)->unlockedByDefault = false;
    getBuildableObject(kBlock, 0)->unlocked = true;
    saveCurrentPlayer();
    const std::string section = std::string(PlayerSection) + ".player";
    // One object in the section shows that the untouched entries of the catalogue are left out.
    EXPECT_EQ(getDataString("numObjects", section), "1");
    EXPECT_EQ(getDataString("object0.type", section), std::to_string(kBlock));
    EXPECT_EQ(getDataString("object0.unlocked", section), "1");
    selectPlayer(std::string());
    dataEntries.clear();
}

TEST_F(CraftingWindowsTest, ALockedEntryShowsCraftAndBuyOnlyForWhatItHas)
{
    struct Case {
        const char* what;
        int32_t cost;
        const char* product;
        float craft, buy;
    };
    // The two buttons are independent: CRAFT needs a price and BUY needs a product id. With
    // neither, the row itself still shows, because the entry is locked.
    const Case cases[] = {
        {"neither price nor product", 0, "", 0.0f, 0.0f},
        {"a price", 5, "", 1.0f, 0.0f},
        {"a product", 0, "com.quenmarshmedia.cindervale.bot1", 0.0f, 1.0f},
        {"both", 5, "com.quenmarshmedia.cindervale.bot1", 1.0f, 1.0f},
    };
    BuildableObject* bot = craftable(kBot, "Digger", true, 0);
    open(kBot);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bot->craftingCost->clear();
        // A price of zero is left out altogether, so the cost stays empty as it would be for an
        // entry that cannot be crafted.
        if (c.cost > 0)
            bot->craftingCost->add("rare_green", c.cost);
        bot->storeProductId = c.product;
        // The entry was changed behind the window's back, so the window is told to read it again;
        // the selection stays where it is.
        window->refresh(true);
        EXPECT_EQ(window->getButtonsRow()->alpha, 1.0f);
        EXPECT_EQ(window->getCraftButton()->alpha, c.craft);
        EXPECT_EQ(window->getBuyButton()->alpha, c.buy);
    }
    // BUY goes to the store, which is absent: told, and nothing waits for it.
    click(window->getBuyButton());
    // Exactly one alert: the four refreshes raised none, and BUY raises one because no store is
    // there.
    EXPECT_EQ(top.alerts, std::vector<std::string>{kStoreUnavailableText});
    EXPECT_FALSE(bot->unlocked);
}

TEST_F(CraftingWindowsTest, AModIsCraftedIntoAFreeSlotPaidOnceInAndDestroyedWithoutRefund)
{
    // Two slots, and no more to be bought, so the test can fill one and still have a free one for
    // the refusals.
    BuildableObject* gun = craftable(kGun, "Pistol", false, 2);
    allow(gun, 1, 4, 1);   // at most one per object
    allow(gun, 2, 3, 0);   // no limit
    setCurrencyAmount("rare_white", 20, CurrencyOwner::kCurrentWallet);
    // The counter goes on over the whole run, so the test compares with its value here and not
    // with zero.
    const int32_t savesBefore = getPlayerSaveCount();
    open(kGun);
    const std::string empty = "Empty (tap to craft)";
    EXPECT_EQ(slotLabel(0), empty);
    EXPECT_EQ(slotLabel(1), empty);
    EXPECT_EQ(window->getModsLayout()->getChildByName(CraftingWindow::kExtraSlotName), nullptr)
        << "no cap above the slots: no extra slot";

    click(window->getSlotButton(0));
    frames(2);
    EXPECT_TRUE(modWindow->isOpen());
    // The header uses the entry's name in lower case: "Pistol" becomes "pistol:".
    EXPECT_EQ(CraftingModWindow::headerFor(gun), "pistol:");
    const std::string mod2 = gun->findAllowedModification(2)->description;
    // Without a limit the row tells just how many are built; with one it adds the maximum, as in
    // "(0 built of 1 max)".
    EXPECT_EQ(CraftingModWindow::rowTextFor(gun, 2), mod2 + " (0 built)");
    EXPECT_EQ(CraftingModWindow::rowTextFor(gun, 1), gun->findAllowedModification(1)->description +
                                                         " (0 built of 1 max)");

    click(modCraftButton(1));
    // 20 - 4 leaves 16.
    EXPECT_EQ(wallet("rare_white"), 16);
    EXPECT_EQ(gun->countInstalledModifications(1), 1);
    // Leaves time for the modification window to hide, so that the slot can be clicked again
    // afterwards.
    frames(30);
    EXPECT_FALSE(modWindow->isOpen()) << "it hides after a craft";
    EXPECT_EQ(slotLabel(0), gun->findAllowedModification(1)->name);
    EXPECT_EQ(slotLabel(1), empty);
    EXPECT_EQ(getPlayerSaveCount(), savesBefore + 1) << "a crafted mod saves the profile";

    // A filled slot shows its description; the second of a capped mod is refused, unpaid.
    click(window->getSlotButton(0));
    EXPECT_EQ(top.alerts, std::vector<std::string>{gun->getInstalledModification(0)->description});
    click(window->getSlotButton(1));
    frames(2);
    // The second slot is free and 16 would cover the price of 4, so the limit of one is what
    // refuses this craft. It has to be checked before anything is paid.
    click(modCraftButton(1));
    ASSERT_EQ(top.alerts.size(), 2u);
    EXPECT_EQ(top.alerts[1], "You can't add another " + gun->findAllowedModification(1)->name +
                                 " to your Pistol - you can only have a maximum of 1.");
    EXPECT_EQ(wallet("rare_white"), 16);
    // One short of the price of 3. This modification has no limit, so now the money is what stands
    // in the way.
    setCurrencyAmount("rare_white", 2, CurrencyOwner::kCurrentWallet);
    click(modCraftButton(2));
    EXPECT_EQ(top.questions, std::vector<std::string>{kNotEnoughToCraftText});
    // An id of -1 counts the installed modifications of all kinds.
    EXPECT_EQ(gun->countInstalledModifications(-1), 1);
    EXPECT_EQ(wallet("rare_white"), 2);
    modWindow->hide(false);
    frames(2);

    // Destroying: asked first, then taken out, nothing given back.
    window->getSlotButton(0)->dispatchEvent(ListLabelButton::kFirstActionEvent);
    // The second question in the list; the first is still the one about missing resources, which
    // was left unanswered.
    ASSERT_EQ(top.questions.size(), 2u);
    EXPECT_EQ(top.questions[1],
              "Would you like to destroy the modification: " + gun->findAllowedModification(1)->name + "?");
    EXPECT_EQ(gun->countInstalledModifications(-1), 1) << "not before the answer";
    top.answerYes();
    EXPECT_EQ(gun->countInstalledModifications(-1), 0);
    // The same 2 as before: taking a modification out gives back none of its price.
    EXPECT_EQ(wallet("rare_white"), 2);
    EXPECT_EQ(slotLabel(0), empty);
}

TEST_F(CraftingWindowsTest, AnExtraSlotIsOfferedWhenTheSlotsAreFullAndBoughtOnlyWhenAffordable)
{
    BuildableObject* gun = craftable(kGun, "Pistol", false, 1);
    // One slot, in use, and two at most: exactly one extra slot can be bought.
    gun->maxModificationSlots = 2;
    allow(gun, 2, 3, 0);
    // The slot has to be filled first, since the offer appears when no slot is free.
    ASSERT_NE(gun->installModification(2), nullptr);
    BuildableObject* wall = craftable(kBlock, "Stone", false, 1);
    wall->maxModificationSlots = 0;  // none can be bought
    allow(wall, 2, 3, 0);
    ASSERT_NE(wall->installModification(2), nullptr);
    // One short of the slot price of 12 that craftable() sets.
    setCurrencyAmount("rare_blue", 11, CurrencyOwner::kCurrentWallet);
    open(kBlock);
    EXPECT_EQ(window->getModsLayout()->getChildByName(CraftingWindow::kExtraSlotName), nullptr);
    // With a maximum of 0 there is no sentence about a total number of slots, unlike the question
    // for the pistol below.
    EXPECT_EQ(CraftingWindow::addSlotQuestion(wall), "Add a modification slot to your Stone blocks?");

    window->getToggleManager()->selectByValue(kGun, true);
    auto* extra = dynamic_cast<Button*>(window->getModsLayout()->getChildByName(CraftingWindow::kExtraSlotName));
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(dynamic_cast<ListLabelButton*>(extra)->getLabel(), "+ Add an Extra Slot");
    click(extra);
    ASSERT_EQ(top.questions.size(), 1u);
    EXPECT_EQ(top.questions[0],
              "Add a modification slot to your Pistol? You can add up to a total of 2 slots to this object.");
    // The price goes along with the question as an amount of its own, so the text need not mention
    // it.
    EXPECT_EQ(top.costTotals, std::vector<int32_t>{12});
    // The wallet is tested after the yes, not before the question: 11 is less than 12, so a second
    // question follows and nothing is bought.
    top.answerYes();
    ASSERT_EQ(top.questions.size(), 2u);
    EXPECT_EQ(top.questions[1], "You don't have enough resources to add a modification slot to your Pistol. Would "
                                "you like to buy more?");
    EXPECT_EQ(gun->modificationSlots, 1);
    EXPECT_EQ(wallet("rare_blue"), 11);

    setCurrencyAmount("rare_blue", 30, CurrencyOwner::kCurrentWallet);
    // The button found earlier is used again, because the refused purchase left the slots as they
    // were.
    click(extra);
    top.answerYes();
    EXPECT_EQ(gun->modificationSlots, 2);
    // 30 - 12 leaves 18, which would pay for another slot. The check further down therefore shows
    // that the cap stops the second answer, not the wallet.
    EXPECT_EQ(wallet("rare_blue"), 18);
    EXPECT_EQ(slotLabel(1), "Empty (tap to craft)");
    EXPECT_EQ(window->getModsLayout()->getChildByName(CraftingWindow::kExtraSlotName), nullptr);
    // An old confirmation answered again buys nothing beyond the cap.
    top.answerYes();
    EXPECT_EQ(gun->modificationSlots, 2);
    EXPECT_EQ(wallet("rare_blue"), 18);
}

TEST_F(CraftingWindowsTest, TheProfileKeepsOnlyChangedEntriesAndABadStoredEntryIsSkippedNotFatal)
{
    BuildableObject* gun = craftable(kGun, "Pistol", false, 1);
    allow(gun, 2, 3, 0);
    // Three slots against a default of one is the first change to be saved; the two modifications
    // are the second.
    gun->modificationSlots = 3;
    ASSERT_NE(gun->installModification(2), nullptr);
    // The same modification twice is allowed, since its limit is 0. Both are stored, each under
    // its own index.
    ASSERT_NE(gun->installModification(2), nullptr);
    dataEntries.clear();
    ASSERT_TRUE(selectPlayer("player"));
    // The selection rebuilt the table: the entry is made again.
    gun = craftable(kGun, "Pistol", false, 1);
    allow(gun, 2, 3, 0);
    gun->modificationSlots = 3;
    ASSERT_NE(gun->installModification(2), nullptr);
    ASSERT_NE(gun->installModification(2), nullptr);
    // Saves the entry as it was made again after the selection; the changes made before that were
    // lost with the old table.
    saveCurrentPlayer();
    const std::string section = std::string(PlayerSection) + ".player";
    EXPECT_EQ(getDataString("numObjects", section), "1") << "only the changed entry";
    EXPECT_EQ(getDataString("object0.type", section), std::to_string(kGun));
    EXPECT_EQ(getDataString("object0.numModSlots", section), "3");
    EXPECT_EQ(getDataString("object0.numMods", section), "2");
    EXPECT_EQ(getDataString("object0.mod0.type", section), "2");
    EXPECT_EQ(getDataString("object0.mod1.type", section), "2");

    // Stored data that no longer fits the catalogue: an unknown object and a
    // modification the entry does not allow are skipped, the rest loads.
    setDataString("numObjects", "2", section);
    // The new modification takes index 2, and the count is raised to 3 below so that loading
    // reaches it. The second object gets the same treatment with the object count.
    setDataString("object0.mod2.type", "31", section);
    setDataString("object0.numMods", "3", section);
    setDataString("object1.type", "9999", section);
    setDataString("object1.unlocked", "1", section);
    setDataString("object1.numModSlots", "1", section);
    setDataString("object1.numMods", "0", section);
    // Leaving the player and selecting it again forces a fresh load from the altered data.
    selectPlayer(std::string());
    ASSERT_TRUE(selectPlayer("player"));
    EXPECT_EQ(getBuildableObject(9999, 0), nullptr);
    // The three slots are read from the stored section, since the rebuilt entry would otherwise be
    // back at its default. This shows that the bad records beside them did not stop the loading.
    EXPECT_EQ(getBuildableObject(kGun, 0)->modificationSlots, 3);
    EXPECT_EQ(getBuildableObject(kGun, 0)->countInstalledModifications(31), 0);
    selectPlayer(std::string());
    dataEntries.clear();
}

TEST_F(CraftingWindowsTest, TheMenuOwnsBothWindowsItsCraftActionShowsCraftingAndBuyReachesItsStore)
{
    craftable(kBot, "Digger", true, 0)->storeProductId = "com.quenmarshmedia.cindervale.bot1";
    // The menu is created here and not added to the screen, so the test deletes it itself.
    auto* menu = new MainMenu(-1);
    menu->buildContent();
    auto* crafting = dynamic_cast<CraftingWindow*>(menu->craftingWindow);
    ASSERT_NE(crafting, nullptr);
    // Compared as plain windows, because the menu keeps both under their base type. The window
    // that crafting opens must be the one the menu owns.
    EXPECT_EQ(static_cast<Window*>(crafting->getModWindow()), menu->craftingModWindow);
    EXPECT_EQ(crafting->layer, menu) << "registered with the menu's layer";
    EXPECT_FALSE(crafting->isOpen());
    menu->setState(MainMenu::kActionCraft);
    frames(60);
    EXPECT_TRUE(crafting->isOpen());
    // The crafting window lies over the title, so closing it leaves the menu where it was.
    EXPECT_EQ(menu->getState(), MainMenu::kTitle) << "an action, not a sub-screen";
    // BUY opens the menu's store window on all products.
    ASSERT_EQ(crafting->getSelected()->catalogueId, kBot);
    click(crafting->getBuyButton());
    frames(60);
    auto* store = dynamic_cast<IAPWindow*>(menu->storeWindow);
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(store->isOpen());
    EXPECT_EQ(store->getCategory(), IAPWindow::kAllCategory);
    // The menu supplies a store, so the alert that the other tests get from BUY must not come up
    // here.
    EXPECT_TRUE(top.alerts.empty());
    delete menu;
    // Carries out the releases that deleting the menu leaves waiting, before TearDown takes the
    // catalogue apart.
    flushReleasedObjects();
}

TEST_F(CraftingWindowsTest, ACatalogueRebuiltUnderAnOpenWindowLeavesNoEntryToPayFor)
{
    craftable(kBlock, "Stone", true, 0);
    // More than the price of 5, so if nothing is paid below, the missing selection is the reason
    // and not the wallet.
    setCurrencyAmount("rare_green", 9, CurrencyOwner::kCurrentWallet);
    open(kBlock);
    ASSERT_NE(window->getSelected(), nullptr);
    // A profile load makes the local table anew.
    createBuildableObjects(0);
    // Pending releases are carried out, so nothing of the old table is kept alive while the window
    // is asked for its selection.
    flushReleasedObjects();
    EXPECT_EQ(window->getSelected(), nullptr);
    // The button can still be clicked. With no entry behind it, it must neither pay nor ask
    // whether to buy more.
    click(window->getCraftButton());
    EXPECT_EQ(wallet("rare_green"), 9);
    EXPECT_TRUE(top.questions.empty());
}

// The keys alone: the arrows walk the entries, the chosen entry's CRAFT, its
// slots and their destroy marks and the close marks of both windows, and
// Enter presses what has the focus.
TEST_F(CraftingWindowsTest, ArrowKeysWalkBothWindowsControlsAndEnterPressesTheFocusedOne)
{
    BuildableObject* stone = craftable(kBlock, "Stone", true, 0);
    BuildableObject* gun = craftable(kGun, "Pistol", false, 2);
    allow(gun, 1, 4, 0);
    allow(gun, 2, 3, 0);
    // Fills the first slot, so the pistol shows one slot with a destroy mark and one without.
    ASSERT_NE(gun->installModification(1), nullptr);
    // Exactly the price of the locked entry: crafting it must succeed and leave 0.
    setCurrencyAmount("rare_green", 5, CurrencyOwner::kCurrentWallet);
    setCurrencyAmount("rare_white", 20, CurrencyOwner::kCurrentWallet);
    FocusKeys keys;
    open(kBlock);
    FocusManager& grid = window->getFocusManager();
    ASSERT_TRUE(grid.isActive());
    // The focus starts on the selected entry's row.
    ASSERT_EQ(grid.getFocused(), window->getRow(kBlock));

    keys.right();
    ASSERT_EQ(grid.getFocused(), window->getCraftButton()) << "BUY shows not: CRAFT is next to the entry";
    EXPECT_TRUE(FocusManager::navigationShown()) << "a key shows the cursor";
    keys.enter();
    EXPECT_TRUE(stone->unlocked);
    EXPECT_EQ(wallet("rare_green"), 0);
    // A control that disappears cannot keep the focus, or the next arrow key would have nowhere to
    // start from.
    EXPECT_EQ(grid.getFocused(), window->getRow(kBlock)) << "the hidden CRAFT hands the focus back to the entry";

    keys.down();
    ASSERT_EQ(grid.getFocused(), window->getRow(kGun));
    // Moving the focus does not select: the details change to the pistol when Enter is pressed.
    keys.enter();
    EXPECT_EQ(window->getSelected(), gun);
    EXPECT_EQ(grid.getFocused(), window->getRow(kGun)) << "the rebuilt details keep the focus on the entry";

    // The second entry's line holds the second slot, an empty one.
    keys.right();
    // Going right looks for a control at the same height. The pistol is the second row, so the
    // second slot is reached before the first.
    ASSERT_EQ(grid.getFocused(), window->getSlotButton(1));
    keys.right();
    EXPECT_EQ(grid.getFocused(), window->getSlotButton(1)) << "an empty slot has no destroy mark to move to";
    keys.enter();
    // The keys go to the modification window once it has come to rest, so the frames must pass
    // before the next key.
    frames(30);
    ASSERT_TRUE(modWindow->isOpen());

    // Once it has arrived, the modification window takes the keys while it is open.
    FocusManager& mods = modWindow->getFocusManager();
    // The focus begins on the CRAFT button of the first row, not on the close mark above it.
    ASSERT_EQ(mods.getFocused(), modCraftButton(1));
    keys.down();
    ASSERT_EQ(mods.getFocused(), modCraftButton(2));
    EXPECT_EQ(grid.getFocused(), window->getSlotButton(1)) << "the window behind keeps its focus";
    keys.up();
    keys.up();
    ASSERT_EQ(mods.getFocused(), modWindow->getCloseButton());
    keys.down();
    // From the close mark, one step down is the first modification and two are the second, which
    // costs 3: 20 - 3 = 17.
    keys.down();
    keys.enter();
    EXPECT_EQ(gun->countInstalledModifications(2), 1);
    EXPECT_EQ(wallet("rare_white"), 17);
    frames(30);
    // The crafting window has to have the keys back before the next one is pressed.
    ASSERT_FALSE(modWindow->isOpen());

    // Back in the crafting window: the filled first slot's destroy mark.
    keys.up();
    ASSERT_EQ(grid.getFocused(), window->getSlotButton(0));
    keys.right();
    // Button 0 of a filled slot is its destroy mark, the same action that the mouse test triggers
    // by event.
    ASSERT_EQ(grid.getFocused(), window->getSlotButton(0)->getActionButton(0));
    keys.enter();
    // The one question of the whole test: both crafts above were affordable and went through
    // without asking.
    ASSERT_EQ(top.questions.size(), 1u);
    EXPECT_EQ(top.questions[0],
              "Would you like to destroy the modification: " + gun->findAllowedModification(1)->name + "?");

    // The close mark is alone above the details.
    keys.left();
    keys.up();
    ASSERT_EQ(grid.getFocused(), window->getCloseButton());
    keys.enter();
    // Closing by key is animated, so the window is checked after some frames.
    frames(30);
    EXPECT_FALSE(window->isOpen());
}
