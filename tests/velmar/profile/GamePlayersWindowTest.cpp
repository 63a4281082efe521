// The profile chooser over the application's own top layer: the rows, names
// typed into its native field, the guest warning, deletion with its
// confirmation and closing without a profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/velmar/engine/scene/SceneTestSupport.h"
#include "tests/velmar/profile/ProfileTestSupport.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/input/InputTextField.h"
#include "velmar/engine/input/NativeTextField.h"
#include "velmar/engine/input/TextInput.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/ui/AlertWindow.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/ConfirmWindow.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/ListLabelButton.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/DataManager.h"
#include "velmar/profile/GamePlayersWindow.h"
#include "velmar/profile/Profile.h"

namespace {

// Asked in both places where a player could go on without a profile: the guest row and the close
// button.
constexpr char kGuestText[] = "Please note, if you play as a guest your progress will not be saved.";
constexpr char kInvalidText[] = "This profile name is invalid, please try again.";

// The application with its top layer and a 2D layer holding the chooser;
// each frame is a main-thread tick (the native fields follow their engine
// side) and an update step, as the platform shell runs them.
class GamePlayersWindowTest : public ProfileFixture {
protected:
    void SetUp() override
    {
        ProfileFixture::SetUp();
        // With 60 updates a second, the frames(30) used throughout stands for half a second, the
        // time given to a window or alert to open or close.
        setFrameRate(60);
        savedWidth = screenMetrics.screenWidth;
        savedHeight = screenMetrics.screenHeight;
        screenMetrics.screenWidth = 480.0f;
        screenMetrics.screenHeight = 320.0f;
        application = new VelmarApplication();
        application->setLoadingPause(false);
        top = new TopLayer();
        application->setTopLayer(top);
        screen = new Layer2D();
        application->setLayers(screen, nullptr);
        setCurrentPlayer(new Profile());
        window = new GamePlayersWindow();
        screen->addWindow(window);
    }

    void TearDown() override
    {
        // The layers come off before the application is deleted. Native field changes, keyboard
        // events and released objects that are still waiting are then worked off here, so they
        // can't reach the next test, and the base fixture goes last.
        application->setLayers(nullptr, nullptr);
        application->setTopLayer(nullptr);
        delete application;
        syncNativeTextFields();
        deliverTextInputEvents();
        flushReleasedObjects();
        stopAllAnimations();
        screenMetrics.screenWidth = savedWidth;
        screenMetrics.screenHeight = savedHeight;
        ProfileFixture::TearDown();
    }

    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            dispatchGlobalEvent(8);
            application->update();
            // Layout is settled after the update, so positions and sizes read by a test belong to
            // the frame just run.
            DisplayObject::validateInvalidatedObjects();
        }
    }

    void open()
    {
        window->show(true, -1);
        frames(30);
        // A failed ASSERT returns from this helper and not from the test that called it; the test
        // goes on with the failure recorded.
        ASSERT_TRUE(window->isOpen());
    }

    // What the keyboard reports when the player starts and ends typing.
    static void typeName(const std::string& text)
    {
        // Sends both events through the shared dispatcher instead of a native field, so a window
        // that listens can hear them whichever field was meant. The second event is a local: a
        // listener has to take the text during the dispatch.
        textInputDispatcher.dispatchEvent(kTextEditingBeganEvent);
        DataEvent ended(kTextEditingEndedEvent, static_cast<EventDispatcher*>(&textInputDispatcher));
        ended.stringValues["text"] = text;
        textInputDispatcher.dispatchEventObject(&ended);
    }

    std::vector<std::string> rowLabels() const
    {
        std::vector<std::string> labels;
        for (DisplayObject* item : window->getList()->getItems())
            labels.push_back(static_cast<ListLabelButton*>(item)->getLabel());
        return labels;
    }

    // Matches the visible label, not the profile name: the guest row is found as "Guest" though
    // its name is empty. Returns null when there is no such row.
    ListLabelButton* rowOf(const std::string& label) const
    {
        for (DisplayObject* item : window->getList()->getItems())
            if (auto* row = static_cast<ListLabelButton*>(item); row->getLabel() == label)
                return row;
        return nullptr;
    }

    std::vector<AlertWindow*> openAlerts() const
    {
        std::vector<AlertWindow*> shown;
        // Closed alerts are passed over, so one that was already answered doesn't count.
        for (AlertWindow* alert : top->getAlerts())
            if (alert->isOpen())
                shown.push_back(alert);
        return shown;
    }

    // The one open alert, which must have this text.
    AlertWindow* alertShowing(const std::string& text)
    {
        const std::vector<AlertWindow*> shown = openAlerts();
        // With none or several open there is no single alert to return, so the failure is recorded
        // and the caller gets null. A wrong text is recorded too, but the alert is still returned.
        if (shown.size() != 1u) {
            ADD_FAILURE() << shown.size() << " alerts open, expected one";
            return nullptr;
        }
        EXPECT_EQ(shown[0]->getMessage(), text);
        return shown[0];
    }

    // Presses a control and returns the one alert that press opened, with this text.
    AlertWindow* pressForAlert(EventDispatcher* control, int32_t type, const std::string& text)
    {
        control->dispatchEvent(type);
        frames(30);
        return alertShowing(text);
    }

    // The delete control of a profile's row and its question.
    AlertWindow* askDelete(const std::string& playerName)
    {
        // The row has to exist. The question must name the profile, so the text check also shows
        // that the right one is asked about.
        return pressForAlert(rowOf(playerName), ListLabelButton::kFirstActionEvent,
                             "Are you sure you want to permanently delete the profile: " + playerName + "?");
    }

    void answer(AlertWindow* alert, bool confirm)
    {
        // A plain alert has no confirm and cancel buttons. The cast gives null for it, and for a
        // null alert as well, and the ASSERT then stops before a button is used.
        auto* question = dynamic_cast<ConfirmWindow*>(alert);
        ASSERT_NE(question, nullptr) << "the alert asks for a reply";
        LabelButton* button = confirm ? question->getConfirmButton() : question->getCancelButton();
        button->dispatchEvent(kButtonClick);
        frames(30);
    }

    static bool listed(const std::string& name)
    {
        const std::vector<std::string> names = listPlayers();
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    // As a member it exists before SetUp builds the application and until after TearDown has
    // deleted it.
    FakeGraphics fake;
    VelmarApplication* application = nullptr;
    TopLayer* top = nullptr;
    Layer2D* screen = nullptr;
    // Held by the screen layer. A test that removes it sets this to the new window or to null,
    // since the helpers read it.
    GamePlayersWindow* window = nullptr;
    float savedWidth = 0.0f;
    float savedHeight = 0.0f;
};

TEST_F(GamePlayersWindowTest, OpeningListsTheGuestThenEveryStoredPlayerAndPutsTheFieldOverTheNameBox)
{
    ASSERT_TRUE(selectPlayer("ann"));
    ASSERT_TRUE(selectPlayer("bob"));
    InputTextField* field = window->getInputField();
    EXPECT_FALSE(field->inputEnabled) << "no typing into a closed window";
    EXPECT_EQ(field->maxLength, 16);
    open();

    EXPECT_EQ(rowLabels(), (std::vector<std::string>{"Guest", "ann", "bob"}));
    EXPECT_EQ(window->getGuestRow(), rowOf("Guest"));
    // An empty name is what selects the guest, so the row carries that and shows "Guest" as its
    // label.
    EXPECT_TRUE(window->getGuestRow()->name.empty());
    EXPECT_EQ(rowOf("bob")->name, "bob");
    EXPECT_GT(rowOf("bob")->getActionButton(0)->width, 0.0f) << "profile rows have a delete control";
    EXPECT_EQ(window->getGuestRow()->getActionButton(0)->width, 0.0f) << "the guest cannot be deleted";

    // The field was parked off-screen and now covers the name box.
    EXPECT_TRUE(field->inputEnabled);
    Fill* box = window->getNameBox();
    // The middle of the box in global coordinates: half its width along, 0 down. The field is
    // placed by this point, so its x is not the box's left edge.
    const Vec2 boxCentre = box->localToGlobal2D(false, box->width * 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(field->x, boxCentre.x);
    EXPECT_FLOAT_EQ(field->y, boxCentre.y);
    EXPECT_EQ(field->width, box->width);
    EXPECT_EQ(field->promptTitle, "Create a new profile");
    EXPECT_EQ(field->promptMessage, "Enter new profile name:");

    window->hide(true);
    frames(30);
    EXPECT_FALSE(field->inputEnabled);
}

TEST_F(GamePlayersWindowTest, TypedNamesAreCutValidatedAndSelectOrCreateOneProfile)
{
    // Made beforehand, so the "Ember" row selects an existing profile while the other accepted
    // rows create one.
    ASSERT_TRUE(selectPlayer("Ember"));
    ASSERT_TRUE(selectPlayer(std::string()));
    struct Case {
        std::string typed;
        std::string selected;  // empty: refused with the invalid-name alert
    } cases[] = {
        {"   ", ""},
        {"", ""},
        {"Crappy Keep", ""},
        {"a.b", ""},  // would alias other stored keys
        {"Ember", "Ember"},
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
    };
    // Names are cut to 16 characters, not bytes: the 20 letters end at P, and of the 18 two-byte
    // characters in the last row 16 stay, which is 32 bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE("typed \"" + c.typed + "\"");
        // Begins as the guest, so an accepted name shows as a change and a refused one leaves the
        // current name empty.
        selectPlayer(std::string());
        const size_t before = listPlayers().size();
        const bool existed = listed(c.selected);
        open();
        // Differs from the typed name, so a profile made from the field's text instead of the
        // event's would be noticed.
        window->getInputField()->setText("left over");
        typeName(c.typed);
        frames(30);
        EXPECT_EQ(window->getInputField()->getText(), "") << "the input is emptied either way";
        EXPECT_TRUE(window->isTouchEnabled());
        EXPECT_EQ(getCurrentPlayerName(), c.selected);
        if (c.selected.empty()) {
            AlertWindow* alert = alertShowing(kInvalidText);
            EXPECT_TRUE(window->isOpen()) << "a refused name keeps the window open";
            EXPECT_EQ(listPlayers().size(), before);
            if (alert != nullptr)
                alert->hide(false);
            // A refused name left the window open; it is closed so that the next case opens it
            // afresh.
            window->hide(false);
        } else {
            EXPECT_TRUE(openAlerts().empty());
            EXPECT_FALSE(window->isOpen());
            // From the one stored profile the count goes 1 to 1 for "Ember", then to 2 and 3 for
            // the two cut names.
            EXPECT_EQ(listPlayers().size(), before + (existed ? 0u : 1u)) << "an existing name is not made twice";
        }
        frames(30);
    }
}

TEST_F(GamePlayersWindowTest, TheNativeFieldTakesTheKeyboardAndGivesItUpWhileAnAlertIsShown)
{
    open();
    InputTextField* field = window->getInputField();
    field->requestFocus();
    // The native field follows its engine side on the main-thread tick, so focus asked for on the
    // engine side needs frames to arrive there.
    frames(2);
    NativeTextField* native = getNativeTextField(field);
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(native->isFirstResponder());
    EXPECT_FALSE(window->isTouchEnabled()) << "editing began";
    // Goes through the native field, unlike typeName, so this covers the whole way from the
    // keyboard to the selected profile.
    native->insertText("Keeper");
    native->pressReturn();
    frames(30);
    EXPECT_EQ(getCurrentPlayerName(), "Keeper");
    EXPECT_FALSE(window->isOpen());

    // An alert over the open window takes the field away until it closes.
    open();
    EXPECT_TRUE(field->inputEnabled);
    AlertWindow* alert = window->showAlert(GamePlayersWindow::kNeedProfileKey, false);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->modalType, 5504);
    // No frame has run since showAlert, so the field is given up at once. It comes back after the
    // alert has closed.
    EXPECT_FALSE(field->inputEnabled);
    alert->hide(true);
    frames(30);
    EXPECT_TRUE(field->inputEnabled);
}

TEST_F(GamePlayersWindowTest, TypingForAnotherFieldWhileTheWindowIsClosedMakesNoProfile)
{
    typeName("Stranger");
    frames(5);
    EXPECT_FALSE(listed("Stranger"));
    EXPECT_TRUE(getCurrentPlayerName().empty());
    EXPECT_TRUE(openAlerts().empty());
}

TEST_F(GamePlayersWindowTest, TheGuestRowWarnsAndOnlyAConfirmationPlaysAsGuest)
{
    ASSERT_TRUE(selectPlayer("ann"));
    open();
    // Both answers are tried in turn. The current player must stay "ann" until the confirmation,
    // so the press itself selects nobody.
    AlertWindow* warning = pressForAlert(window->getGuestRow(), kButtonClick, kGuestText);
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->modalType, 5503);
    answer(warning, false);
    EXPECT_TRUE(window->isOpen()) << "cancelled: still choosing";
    EXPECT_EQ(getCurrentPlayerName(), "ann");

    warning = pressForAlert(window->getGuestRow(), kButtonClick, kGuestText);
    ASSERT_NE(warning, nullptr);
    answer(warning, true);
    EXPECT_FALSE(window->isOpen());
    EXPECT_TRUE(getCurrentPlayerName().empty());
    EXPECT_TRUE(listed("ann")) << "playing as guest deletes nobody";
}

TEST_F(GamePlayersWindowTest, AProfileRowSelectsThatPlayerAndCloses)
{
    ASSERT_TRUE(selectPlayer("ann"));
    ASSERT_TRUE(selectPlayer("bob"));
    open();
    rowOf("ann")->dispatchEvent(kButtonClick);
    frames(30);
    EXPECT_EQ(getCurrentPlayerName(), "ann");
    EXPECT_FALSE(window->isOpen());
    EXPECT_EQ(listPlayers().size(), 2u);
}

TEST_F(GamePlayersWindowTest, DeletionAsksFirstAndConfirmedRemovesTheRowAndEveryStoredKey)
{
    ASSERT_TRUE(selectPlayer("ann"));
    ASSERT_TRUE(selectPlayer("bob"));
    // Makes "bob" a profile that is stored but not selected, the first of the two kinds of
    // deletion tried.
    ASSERT_TRUE(selectPlayer("ann"));
    ASSERT_FALSE(getDataKeys("Velmar.Player.bob").empty());
    open();

    AlertWindow* question = askDelete("bob");
    // The name waits here while the question is open; either answer clears it, and the
    // confirmation deletes the profile it names.
    EXPECT_EQ(window->getPendingDelete(), "bob");
    ASSERT_NE(question, nullptr);
    answer(question, false);
    EXPECT_TRUE(window->getPendingDelete().empty());
    EXPECT_TRUE(listed("bob"));
    EXPECT_NE(rowOf("bob"), nullptr);

    question = askDelete("bob");
    ASSERT_NE(question, nullptr);
    answer(question, true);
    EXPECT_FALSE(listed("bob"));
    EXPECT_EQ(rowOf("bob"), nullptr);
    EXPECT_TRUE(getDataKeys("Velmar.Player.bob").empty());
    EXPECT_TRUE(window->getPendingDelete().empty());
    EXPECT_EQ(getCurrentPlayerName(), "ann") << "another player's deletion keeps the selection";
    EXPECT_TRUE(window->isOpen());
    EXPECT_EQ(rowLabels(), (std::vector<std::string>{"Guest", "ann"}));

    // The selected profile: afterwards nobody is selected, and the settings
    // in memory are no longer the deleted player's.
    profileSettings().musicVolume = 0.25f;
    // Stores a volume other than the default, so that 1.0 after the deletion proves that the
    // settings were reset.
    saveCurrentPlayer();
    question = askDelete("ann");
    ASSERT_NE(question, nullptr);
    answer(question, true);
    EXPECT_TRUE(getCurrentPlayerName().empty());
    EXPECT_EQ(profileSettings().musicVolume, 1.0f);
    EXPECT_FALSE(listed("ann"));
    EXPECT_TRUE(getDataKeys("Velmar.Player.ann").empty());

    // The guest row has nothing to delete.
    window->getGuestRow()->dispatchEvent(ListLabelButton::kFirstActionEvent);
    frames(30);
    EXPECT_TRUE(openAlerts().empty());
    EXPECT_TRUE(window->getPendingDelete().empty());
}

// A delete control pressed again while its question is still up shows the
// same alert again; the confirmation must still be heard once.
TEST_F(GamePlayersWindowTest, AQuestionShownAgainWhileOpenIsHeardOnce)
{
    // Counts how often the confirmation is carried out, then lets the base class do the deletion.
    struct CountingWindow : GamePlayersWindow {
        void deletePendingProfile() override
        {
            ++deletions;
            GamePlayersWindow::deletePendingProfile();
        }
        int deletions = 0;
    };
    // The fixture's window goes first, and the flush really deletes it; otherwise two windows
    // would listen at the same time.
    screen->removeAndReleaseWindow(window);
    flushReleasedObjects();
    auto* counting = new CountingWindow();
    window = counting;
    screen->addWindow(window);
    ASSERT_TRUE(selectPlayer("ann"));
    ASSERT_TRUE(selectPlayer("bob"));
    open();

    AlertWindow* first = askDelete("bob");
    ASSERT_NE(first, nullptr);
    // The same alert now asks about "ann" and the pending name has moved with it, so confirming
    // must spare "bob".
    AlertWindow* again = askDelete("ann");
    EXPECT_EQ(again, first) << "the open question is reused";
    EXPECT_EQ(window->getPendingDelete(), "ann");
    ASSERT_NE(again, nullptr);
    answer(again, true);
    // A second reply listener added by the second showing would make this 2.
    EXPECT_EQ(counting->deletions, 1);
    EXPECT_FALSE(listed("ann"));
    EXPECT_TRUE(listed("bob"));
    EXPECT_EQ(rowLabels(), (std::vector<std::string>{"Guest", "bob"}));

    // Reshown and cancelled: nothing is deleted.
    AlertWindow* question = askDelete("bob");
    ASSERT_NE(question, nullptr);
    ASSERT_EQ(askDelete("bob"), question);
    answer(question, false);
    EXPECT_EQ(counting->deletions, 1);
    EXPECT_TRUE(listed("bob"));
    EXPECT_TRUE(window->getPendingDelete().empty());
}

TEST_F(GamePlayersWindowTest, ClosingWithoutAPlayerWarnsAndClosesOnlyOnceConfirmed)
{
    open();
    AlertWindow* warning = pressForAlert(window->getCloseButton(), kButtonClick, kGuestText);
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(window->isOpen());
    // The window waits for the reply: cancelling leaves it open, and the close button has to be
    // pressed again.
    answer(warning, false);
    EXPECT_TRUE(window->isOpen());

    warning = pressForAlert(window->getCloseButton(), kButtonClick, kGuestText);
    ASSERT_NE(warning, nullptr);
    answer(warning, true);
    EXPECT_FALSE(window->isOpen());

    // With a player selected it just closes.
    ASSERT_TRUE(selectPlayer("ann"));
    open();
    window->getCloseButton()->dispatchEvent(kButtonClick);
    frames(30);
    EXPECT_TRUE(openAlerts().empty());
    EXPECT_FALSE(window->isOpen());
    EXPECT_EQ(getCurrentPlayerName(), "ann");
}

TEST_F(GamePlayersWindowTest, AWindowGoneWhileItsAlertIsUpHearsNoReply)
{
    ASSERT_TRUE(selectPlayer("ann"));
    open();
    AlertWindow* warning = pressForAlert(window->getGuestRow(), kButtonClick, kGuestText);
    ASSERT_NE(warning, nullptr);
    screen->removeAndReleaseWindow(window);
    window = nullptr;
    flushReleasedObjects();
    // The alert belongs to the top layer and outlives the window. If the reply still reached the
    // window, the guest would be selected and the name would no longer be "ann".
    answer(warning, true);
    EXPECT_EQ(getCurrentPlayerName(), "ann");
}

}  // namespace
