// The profile chooser in the running application, driven through its input
// routing as a player's taps and keys reach it: a profile created in the
// native field, another selected by its row, one deleted after the question.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/app/MainMenu.h"
#include "tests/game/app/ApplicationTestSupport.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/input/InputTextField.h"
#include "velmar/engine/input/NativeTextField.h"
#include "velmar/engine/input/TextInput.h"
#include "velmar/engine/math/Vec2.h"
#include "velmar/engine/scene/Fill.h"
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

class ProfileChooserAppTest : public ApplicationTest {
protected:
    // A main-thread tick (the native fields follow their engine side), then
    // the update step, as the platform shell runs them.
    void tick(int count)
    {
        for (int i = 0; i < count; ++i) {
            dispatchGlobalEvent(8);
            frame();
        }
    }

    // A finger down and up on the centre of a node, through the application.
    void tap(DisplayObject* node)
    {
        ASSERT_NE(node, nullptr);
        const Vec2 at = node->localToGlobal2D(false, node->width * 0.5f, node->height * 0.5f);
        for (InputEventPhase phase : {InputEvent::kPress, InputEvent::kTapRelease}) {
            InputEvent event;
            event.type = InputEvent::kTouchType;
            event.phase = phase;
            event.x = at.x;
            event.y = at.y;
            event.tapCount = phase == InputEvent::kTapRelease ? 1 : 0;
            application->handleInputEvent(&event);
            tick(1);
        }
        tick(30);
    }

    GamePlayersWindow* openChooser()
    {
        EXPECT_FALSE(currentMainMenu->setState(MainMenu::kActionProfiles));
        tick(60);
        GamePlayersWindow* chooser = currentMainMenu->getProfilesWindow();
        EXPECT_NE(chooser, nullptr);
        if (chooser != nullptr)
            EXPECT_TRUE(chooser->isOpen());
        return chooser;
    }

    static ListLabelButton* rowNamed(GamePlayersWindow* chooser, const std::string& playerName)
    {
        for (DisplayObject* item : chooser->getList()->getItems())
            if (item->name == playerName)
                return static_cast<ListLabelButton*>(item);
        return nullptr;
    }

    static std::vector<std::string> labels(GamePlayersWindow* chooser)
    {
        std::vector<std::string> out;
        for (DisplayObject* item : chooser->getList()->getItems())
            out.push_back(static_cast<ListLabelButton*>(item)->getLabel());
        return out;
    }
};

TEST_F(ProfileChooserAppTest, TapsAndTypingCreateSelectAndDeleteProfiles)
{
    create();
    ASSERT_TRUE(reach(ScreenMainMenu));
    clearAllData();
    selectPlayer(std::string());
    ASSERT_TRUE(selectPlayer("player"));
    GamePlayersWindow* chooser = openChooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(labels(chooser), (std::vector<std::string>{"Guest", "player"}));

    // A tap on the name box gives the native field the keyboard.
    tap(chooser->getNameBox());
    NativeTextField* native = getNativeTextField(chooser->getInputField());
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(native->isFirstResponder());
    // Key by key: the field takes no more than 16 characters.
    for (char c : std::string("Ada Longname Of Keeps"))
        native->insertText(std::string(1, c));
    native->pressReturn();
    tick(60);
    EXPECT_EQ(getCurrentPlayerName(), "Ada Longname Of ");
    EXPECT_FALSE(chooser->isOpen());
    EXPECT_EQ(currentMainMenu->getGreetingField()->getText(), "Hello Ada Longname Of !");

    // The same chooser again; a tap on a row selects that profile.
    ASSERT_EQ(openChooser(), chooser);
    EXPECT_EQ(labels(chooser), (std::vector<std::string>{"Guest", "Ada Longname Of ", "player"}));
    tap(rowNamed(chooser, "player"));
    EXPECT_EQ(getCurrentPlayerName(), "player");
    EXPECT_FALSE(chooser->isOpen());

    // The delete control asks; the confirm button of the question deletes.
    ASSERT_EQ(openChooser(), chooser);
    ListLabelButton* ada = rowNamed(chooser, "Ada Longname Of ");
    ASSERT_NE(ada, nullptr);
    tap(ada->getActionButton(0));
    auto* question = dynamic_cast<ConfirmWindow*>(topLayer->findAlertNamed(GamePlayersWindow::kDeleteKey));
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(question->isOpen());
    EXPECT_EQ(question->getMessage(), "Are you sure you want to permanently delete the profile: Ada Longname Of ?");
    EXPECT_FALSE(chooser->getInputField()->inputEnabled) << "the question covers the native field";
    // The game's question draws its buttons from the interface atlas, which
    // this test does not load: they have no size to tap, so it is clicked.
    question->getConfirmButton()->dispatchEvent(kButtonClick);
    tick(30);
    EXPECT_FALSE(question->isOpen());
    EXPECT_TRUE(chooser->getInputField()->inputEnabled);
    EXPECT_EQ(labels(chooser), (std::vector<std::string>{"Guest", "player"}));
    EXPECT_EQ(listPlayers(), std::vector<std::string>{"player"});
    EXPECT_TRUE(getDataKeys("Velmar.Player.Ada Longname Of ").empty());
    EXPECT_EQ(getCurrentPlayerName(), "player");

    // Closing with a player selected just closes.
    tap(chooser->getCloseButton());
    EXPECT_FALSE(chooser->isOpen());
    EXPECT_EQ(getCurrentPlayerName(), "player");
}

}  // namespace
