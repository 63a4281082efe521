/*
 * Checks how an ad window lays itself out, when it agrees to open, and where a tap on it leads.
 * Each test builds windows on a fresh layer, shows them, and sends the click straight to the view
 * button. Results are read from two places: the link recorder, which stands in for the networking
 * service, and the device section of the data store, where the time of the last showing is kept
 * per target.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/velmar/engine/app/TopLayerFixture.h"
#include "tests/velmar/io/DataStoreTestSupport.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/Time.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/ConfirmWindow.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/io/DataManager.h"
#include "velmar/services/AdWindow.h"
#include "velmar/services/INetworking.h"

namespace {

using Lines = std::vector<std::string>;

// Keeps both kinds of link in one list, with a prefix telling which call was made, so a single
// comparison checks the target, the route and the number of openings.
class LinkRecorder : public INetworking {
public:
    void openURL(const std::string& url) override { opened.push_back("url " + url); }
    void openAppStorePage(const std::string& name) override { opened.push_back("app " + name); }
    Lines opened;
};

class AdWindowTest : public TopLayerFixture {
protected:
    void SetUp() override
    {
        TopLayerFixture::SetUp();
        resetDataStore();
        setDataManagerIO(new FakeDataIO(dataLog));
        dispatchGlobalEvent(1);
        setNetworking(&links);
        screen = new Layer2D();
    }
    void TearDown() override
    {
        delete screen;
        // The recorder is a member of the fixture, so the global pointer to it has to be cleared
        // before the fixture goes away.
        setNetworking(nullptr);
        deleteApplication();
        flushReleasedObjects();
        stopAllAnimations();
        resetDataStore();
    }

    AdWindow* make(const std::string& target)
    {
        auto* window = new AdWindow(target, std::string());
        screen->addWindow(window);
        return window;
    }
    // Dispatches the click event directly, so neither a touch position nor the button's place on
    // the screen matters.
    static void tap(AdWindow* window) { window->viewButton->dispatchEvent(kButtonClick); }
    Lines storedShowTimes() { return getDataKeys(DeviceSection, "adWindow."); }

    FakeDataLog dataLog;
    LinkRecorder links;
    Layer2D* screen = nullptr;
};

TEST_F(AdWindowTest, ConstructionGivesTheWindowItsPartsInOrder)
{
    AdWindow* window = make("");
    EXPECT_EQ(window->getClassName(), "AdWindow");
    EXPECT_EQ(window->modalType, 5504);
    EXPECT_EQ(window->minimumInterval, 999999999);
    EXPECT_FALSE(window->confirmBeforeOpening);
    EXPECT_TRUE(window->fitToImage);
    EXPECT_EQ(window->getPart(AdWindow::kImagePart), window->image);
    // Image just above the background, the button just below the close button.
    const int32_t background = window->getChildIndex(window->getBackground());
    EXPECT_EQ(window->getChildIndex(window->image), background + 1);
    EXPECT_EQ(window->getChildIndex(window->viewButton) + 1, window->getChildIndex(window->getCloseButton()));
    // No image: the background's own size stays.
    EXPECT_EQ(window->width, 300.0f);
    EXPECT_EQ(window->height, 200.0f);
}

TEST_F(AdWindowTest, TheWindowFitsItsImageAndTheButtonCoversIt)
{
    AdWindow* window = make("");
    // The size is set by hand because no image was given, and updateLayout then has to be called
    // to take it in. A border of 1 on each side makes 64 by 32 into 66 by 34, with image and
    // button both starting at 1, 1.
    window->image->width = 64.0f;
    window->image->height = 32.0f;
    window->updateLayout();
    EXPECT_EQ(window->width, 66.0f);
    EXPECT_EQ(window->height, 34.0f);
    EXPECT_EQ(window->image->x, 1.0f);
    EXPECT_EQ(window->image->y, 1.0f);
    EXPECT_EQ(window->viewButton->x, 1.0f);
    EXPECT_EQ(window->viewButton->y, 1.0f);
    EXPECT_EQ(window->viewButton->getPart(kPartBackground)->width, 64.0f);
    EXPECT_EQ(window->viewButton->getPart(kPartBackground)->height, 32.0f);
}

TEST_F(AdWindowTest, WithAnEmptyTargetATapClosesTheWindowAndNothingIsStoredOrOpened)
{
    AdWindow* window = make("");
    window->show(false, -1);
    ASSERT_TRUE(window->isOpen());
    // With no target there is no showing on record even while the window is open, and the elapsed
    // time reads 0 rather than a huge number.
    EXPECT_FALSE(window->wasShown());
    EXPECT_EQ(window->secondsSinceShown(), 0);
    tap(window);
    EXPECT_FALSE(window->isOpen());
    EXPECT_TRUE(storedShowTimes().empty());
    EXPECT_TRUE(links.opened.empty());
}

TEST_F(AdWindowTest, ATargetIsOpenedAsAnAddressOrAsAStorePageAndTheShowingIsStored)
{
    struct Case {
        std::string target;
        std::string opened;
    };
    const Case cases[] = {
        {"http://example.invalid/castle", "url http://example.invalid/castle"},
        {"Castle Rush", "app Castle Rush"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        links.opened.clear();
        AdWindow* window = make(c.target);
        // The clock may tick during the call, so the stored time is held between a reading before
        // and one after instead of being compared with a single value.
        const int64_t before = getTimeSeconds();
        window->show(false, -1);
        ASSERT_TRUE(window->isOpen());
        const int64_t shown = window->getLastShownTime();
        EXPECT_GE(shown, before);
        EXPECT_LE(shown, getTimeSeconds());
        EXPECT_EQ(getDataString("adWindow." + c.target, DeviceSection), std::to_string(shown));
        tap(window);
        EXPECT_EQ(links.opened, Lines{c.opened});
        EXPECT_FALSE(window->isOpen());
    }
}

TEST_F(AdWindowTest, AWindowShownWithinItsMinimumIntervalStaysClosed)
{
    AdWindow* window = make("Castle Rush");
    // Plants a showing 100 seconds in the past under the key the window itself uses, which avoids
    // waiting in the test. The elapsed time is then checked as at least 100, since the clock keeps
    // running.
    setDataString("adWindow.Castle Rush", std::to_string(getTimeSeconds() - 100), DeviceSection);
    EXPECT_TRUE(window->wasShown());
    EXPECT_GE(window->secondsSinceShown(), 100);
    // 100 seconds have passed but 3600 are required, so show leaves the window closed.
    window->minimumInterval = 3600;
    window->show(false, -1);
    EXPECT_FALSE(window->isOpen());
    // Not shown, so the stored time stays.
    EXPECT_GE(window->secondsSinceShown(), 100);

    // Now 100 seconds exceed the required 50: the window opens and the stored time is renewed,
    // which brings the elapsed time down to 1 at most.
    window->minimumInterval = 50;
    window->show(false, -1);
    EXPECT_TRUE(window->isOpen());
    EXPECT_LE(window->secondsSinceShown(), 1);
    // Closed again so that the next isOpen check proves a new opening and not this one.
    window->hide(false);

    // No interval at all: always shown.
    setDataString("adWindow.Castle Rush", std::to_string(getTimeSeconds() - 100), DeviceSection);
    window->minimumInterval = 0;
    window->show(false, -1);
    EXPECT_TRUE(window->isOpen());
}

TEST_F(AdWindowTest, WithConfirmationTheTargetOpensOnlyAfterVIEWIsConfirmed)
{
    AdWindow* window = make("example.invalid");
    window->confirmBeforeOpening = true;
    window->show(false, -1);
    // The tap only brings up the question; the ad window stays open behind it and nothing is
    // opened yet.
    tap(window);
    EXPECT_TRUE(links.opened.empty());
    EXPECT_TRUE(window->isOpen());
    ConfirmWindow* confirm = nullptr;
    // Several alerts may be in the list, so the right one is found by being open and carrying the
    // confirm text. Should it be of another type, the cast gives null and the assertion below
    // stops the test.
    for (AlertWindow* alert : top->getAlerts())
        if (alert->isOpen() && alert->getMessage() == AdWindow::kConfirmText)
            confirm = dynamic_cast<ConfirmWindow*>(alert);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->getConfirmButton()->getLabel(), "VIEW");
    confirm->dispatchEvent(ConfirmWindow::kConfirmedEvent);
    // An address without a scheme still takes the address route, not the store page one.
    EXPECT_EQ(links.opened, Lines{"url example.invalid"});
    EXPECT_FALSE(window->isOpen());
    // The pooled confirm window is back to its usual labels.
    EXPECT_EQ(confirm->getConfirmButton()->getLabel(), "OK");
}

}  // namespace
