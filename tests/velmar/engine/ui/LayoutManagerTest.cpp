/*
 * Tests a manager that places keyed components by an alignment code, an offset and an anchor, and
 * lets a user move and save them. A component's place comes from its computed position unless its
 * entry holds a stored one, and outside the editing states a frame puts it back there. Saved
 * layouts go through the global data store as an encoded map whose keys start with the device
 * code. The manager reads the store when it gets its name and can write to it as it is deleted, so
 * tests have to order naming, registering, deleting and changing device values with care.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LayoutManager.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/Compression.h"
#include "velmar/io/DataManager.h"
#include "velmar/services/Device.h"

namespace {

// A plain sprite whose size is simply what the test gives it, with no texture involved, so
// expected positions can be worked out by hand.
Sprite* box(float w, float h)
{
    auto* sprite = new Sprite();
    sprite->setUntextured(true);
    sprite->width = w;
    sprite->height = h;
    return sprite;
}

class LayoutManagerTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        // The device values are globals, so they are saved here and put back in TearDown(). Class
        // 0 lets layouts be saved, unlike class 2, and code 7 gives the "7." in front of the saved
        // keys.
        savedClass = deviceClass;
        savedCode = deviceCode;
        deviceClass = 0;
        deviceCode = 7;
        manager = new LayoutManager("", screen);
    }
    void TearDown() override
    {
        // The manager goes before its data because its destructor may save: removed first,
        // "hudTest" could be written again and leak into the next test. The device values must
        // also still be the test's own at that moment. Tests may leave the pointer null.
        delete manager;
        removeData("hudTest");
        deviceClass = savedClass;
        deviceCode = savedCode;
        UITest::TearDown();
    }
    // A component in the layer, registered bottom-left at the offset.
    Sprite* add(const std::string& key, float x, float y, float w = 20.0f, float h = 10.0f)
    {
        Sprite* sprite = box(w, h);
        screen->addChild(sprite);
        // Code 6 puts the component's lower left corner at the offset, and without an anchor the
        // layer itself serves as one. So x and y are also the expected position in the tests.
        manager->registerComponent(sprite, key, 6, false, x, y, 0.0f);
        return sprite;
    }

    int32_t savedClass = 0;
    int32_t savedCode = 0;
    LayoutManager* manager = nullptr;
};

TEST_F(LayoutManagerTest, EveryAlignmentCodePlacesByItsRule)
{
    // Anchor 200 x 100 at (100, 50), offset (3, 4): A = (103, 54); component 20 x 10.
    Sprite* anchor = box(200.0f, 100.0f);
    anchor->setPosition(100.0f, 50.0f, 0.0f);
    screen->addChild(anchor);
    // Codes 0 to 8 form a grid inside the anchor, from the top row down: code 2 gives 103 + 200 -
    // 20 = 283 and 54 + 100 - 10 = 144. Codes 10 to 18 lie outside its edges: 16 gives 103 - 20 =
    // 83 and 54 - 10 = 44. Centred ones take half the difference, 103 + (200 - 20) / 2 = 193.
    // Codes 10 and 13 give the same place, and 19 is the bare point A.
    const float expected[20][2] = {
        {103, 144}, {193, 144}, {283, 144}, {103, 99}, {193, 99}, {283, 99}, {103, 54}, {193, 54},
        {283, 54},  {103, 54},  {303, 154}, {83, 154}, {193, 154}, {303, 154}, {83, 99}, {303, 99},
        {83, 44},   {193, 44},  {303, 44},  {103, 54},
    };
    for (int32_t code = 0; code < 20; ++code) {
        Sprite* component = box(20.0f, 10.0f);
        screen->addChild(component);
        // Registering places the component at once; no frame or layout pass is needed before the
        // checks.
        manager->registerComponentOn(component, "c" + std::to_string(code), anchor, code, false, 3.0f, 4.0f, 0.0f);
        EXPECT_FLOAT_EQ(component->x, expected[code][0]) << "code " << code;
        EXPECT_FLOAT_EQ(component->y, expected[code][1]) << "code " << code;
        EXPECT_FLOAT_EQ(component->z, 0.0f);
    }
    // 9 stretches the component over the anchor.
    EXPECT_FLOAT_EQ(manager->getComponent("c9")->scaleX, 10.0f);
    // 200 / 20 across and 100 / 10 upwards.
    EXPECT_FLOAT_EQ(manager->getComponent("c9")->scaleY, 10.0f);
}

TEST_F(LayoutManagerTest, MirroringRegistrationScaleAndElementScale)
{
    Sprite* anchor = box(200.0f, 100.0f);
    anchor->setPosition(100.0f, 50.0f, 0.0f);
    screen->addChild(anchor);
    struct Case {
        const char* what;
        float scale;
        float registration;
        bool sizeWithScale;
        bool scaled;
        int32_t code;
        float x, y;
    };
    // The anchor and offset are those of the code table, so A is (103, 54) again. Mirrored: 103 +
    // 200 - 20 + 20 = 303, while y stays 144 although its scale is negative too. Registration: 103
    // + 5 and 54 + 5. With the scale: the width counts as 40 and the registration as 10, so 103 +
    // 200 - 40 + 10 = 273 and 54 + 10 = 64. Element scale: (103 * 2, 54 * 2).
    const Case cases[] = {
        {"mirrored, right column: CW added back", -1.0f, 0.0f, false, false, 2, 303, 144},
        {"registration point added", 1.0f, 5.0f, false, false, 6, 108, 59},
        {"size and registration with the scale", 2.0f, 5.0f, true, false, 8, 273, 64},
        // Scaled: the base point doubles, the component is scaled by the element scale.
        {"element scale 2", 1.0f, 0.0f, false, true, 6, 206, 108},
    };
    // Set for all cases, but it acts only on entries marked as scaled, so the first three are
    // unaffected.
    manager->elementScale = 2.0f;
    for (const Case& c : cases) {
        Sprite* component = box(20.0f, 10.0f);
        component->setScale(c.scale, c.scale, 1.0f);
        component->setRegistration(c.registration, c.registration, 0.0f);
        screen->addChild(component);
        LayoutEntry* entry =
            manager->registerComponentOn(component, c.what, anchor, c.code, c.sizeWithScale, 3.0f, 4.0f, 0.0f);
        entry->scaled = c.scaled;
        // The entry was placed while being registered, before its flag was set, so it has to be
        // applied once more.
        manager->applyEntry(c.what);
        EXPECT_FLOAT_EQ(component->x, c.x) << c.what;
        EXPECT_FLOAT_EQ(component->y, c.y) << c.what;
    }
    EXPECT_FLOAT_EQ(manager->getComponent("element scale 2")->scaleX, 2.0f);
}

TEST_F(LayoutManagerTest, TextFieldsMeasureTheirTextUnlessTheColumnMatchesTheirAlignment)
{
    Sprite* anchor = box(200.0f, 100.0f);
    screen->addChild(anchor);
    auto* right = new TextField();
    right->width = 100.0f;
    // In a right-aligned field the text ends at the right edge of the box, so lining up the box
    // lines up the text.
    right->hAlignCode = TextField::kAlignRight;
    right->setText("Score");
    screen->addChild(right);
    manager->registerComponentOn(right, "right", anchor, 2, false, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(right->x, 100.0f) << "the box width: 200 - 100";
    auto* left = new TextField();
    left->width = 100.0f;
    // Here the text starts at the left of a box that may be wider than it. Only by measuring the
    // text does its end meet the anchor's right edge.
    left->hAlignCode = TextField::kAlignLeft;
    left->setText("Score");
    screen->addChild(left);
    manager->registerComponentOn(left, "left", anchor, 2, false, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(left->x, 200.0f - left->getTextWidth()) << "the text width";
}

TEST_F(LayoutManagerTest, AnAnchorThatIsRegisteredIsPlacedFirstInTheSamePass)
{
    Sprite* base = add("b", 50.0f, 60.0f, 40.0f, 30.0f);
    Sprite* follower = box(10.0f, 10.0f);
    screen->addChild(follower);
    // Code 13 puts the follower at the upper right corner of its anchor: 50 + 40 = 90 and 60 + 30
    // = 90.
    manager->registerComponentOn(follower, "a", base, 13, false, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(follower->x, 90.0f);
    EXPECT_FLOAT_EQ(follower->y, 90.0f);
    // Changing an entry moves nothing by itself; layoutAll() applies it.
    manager->getEntry("b")->offsetX = 100.0f;
    manager->layoutAll();
    EXPECT_FLOAT_EQ(base->x, 100.0f);
    // In key order the follower would be placed while its anchor was still at 50 and would end up
    // at 90, one pass behind. 140 is the new 100 plus the width of 40.
    EXPECT_FLOAT_EQ(follower->x, 140.0f) << "\"a\" sorts first but follows its anchor";

    // An anchor that dies leaves the layer as the anchor.
    manager->unregisterKey("b");
    screen->removeChild(base);
    delete base;
    // The entry outlives its anchor but must not keep a pointer to it. With none set, the layer is
    // used, so code 13 now gives the screen's width.
    EXPECT_EQ(manager->getEntry("a")->anchor, nullptr);
    manager->layoutAll();
    EXPECT_FLOAT_EQ(follower->x, screen->width);
}

TEST_F(LayoutManagerTest, AnchorsThatLeadBackEndWithAnError)
{
    // Both are first registered on the layer, so that each exists before it becomes the other's
    // anchor.
    Sprite* a = add("a", 0.0f, 0.0f);
    Sprite* b = add("b", 0.0f, 0.0f);
    // Capturing begins before the loop is closed, so an error printed during registration is
    // counted as well.
    testing::internal::CaptureStdout();
    manager->registerComponentOn(a, "a", b, 10, false, 0.0f, 0.0f, 0.0f);
    manager->registerComponentOn(b, "b", a, 10, false, 0.0f, 0.0f, 0.0f);
    manager->layoutAll();
    frames(3);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("ERROR - LayoutManager::layoutAll"), std::string::npos) << output;
    // Searches on from just behind the first hit, so a second error from the later frames would be
    // found.
    EXPECT_EQ(output.find("ERROR", output.find("ERROR") + 1), std::string::npos) << "once, not every frame";
}

TEST_F(LayoutManagerTest, MovedComponentsGoBackToTheirPlaceAtTheNextFrame)
{
    Sprite* component = add("a", 30.0f, 40.0f);
    // Moved from outside, without the entry being told, so the computed place still holds.
    component->setPosition(300.0f, 200.0f, 0.0f);
    frames(1);
    EXPECT_FLOAT_EQ(component->x, 30.0f);
    EXPECT_FLOAT_EQ(component->y, 40.0f);

    // Only both stored values move it there.
    LayoutEntry* entry = manager->getEntry("a");
    entry->storedX = 111.0f;
    manager->applyEntry("a");
    EXPECT_FLOAT_EQ(component->x, 30.0f) << "storedY is still -1000";
    // kNotMoved marks a coordinate as not stored. Each half is tried alone first, because a place
    // with only one stored coordinate must not be used.
    entry->storedX = LayoutEntry::kNotMoved;
    entry->storedY = 111.0f;
    manager->applyEntry("a");
    EXPECT_FLOAT_EQ(component->y, 40.0f);
    entry->storedX = 222.0f;
    manager->applyEntry("a");
    EXPECT_FLOAT_EQ(component->x, 222.0f);
    EXPECT_FLOAT_EQ(component->y, 111.0f);
}

TEST_F(LayoutManagerTest, ReRegisteringAndDeletingComponents)
{
    Sprite* first = add("a", 10.0f, 10.0f);
    manager->getEntry("a")->storedX = 5.0f;
    manager->getEntry("a")->storedY = 5.0f;
    // The same key with a new component: the entry changes hands, and a place stored for the old
    // component is not passed on.
    Sprite* second = add("a", 10.0f, 10.0f);
    EXPECT_EQ(manager->getEntry("a")->storedX, LayoutEntry::kNotMoved) << "the stored position is forgotten";
    screen->removeChild(first);
    // Deleting a component removes its entry only if the entry still points to it. The first
    // sprite has been replaced, so "a" survives; deleting the second one further down does remove
    // it.
    delete first;
    ASSERT_NE(manager->getEntry("a"), nullptr) << "the old component no longer speaks for the key";
    EXPECT_EQ(manager->getComponent("a"), second);

    manager->setEditBounds(second, 0.0f, 0.0f, 480.0f, 320.0f);
    EXPECT_TRUE(manager->isEditableKey("a"));
    screen->removeChild(second);
    delete second;
    EXPECT_EQ(manager->getEntry("a"), nullptr);
    // Edit bounds are kept by key and apart from the entries. A key counts as editable only while
    // it has both, and the computed position of a key without an entry reads as 0.
    EXPECT_TRUE(manager->hasEditableKeys()) << "its edit bounds stay";
    EXPECT_FALSE(manager->isEditableKey("a"));
    EXPECT_FLOAT_EQ(manager->getComputedPosition("a").x, 0.0f);
}

TEST_F(LayoutManagerTest, ASavedLayoutRestoresInANewManagerOfTheSameName)
{
    manager->setTarget("hudTest", screen);
    Sprite* stick = add("stick", 20.0f, 20.0f);
    // Editable as well but not moved, which shows that a save takes in only what differs from its
    // computed place.
    Sprite* still = add("still", 60.0f, 20.0f);
    manager->setEditBounds(stick, 0.0f, 0.0f, 480.0f, 320.0f);
    manager->setEditBounds(still, 0.0f, 0.0f, 480.0f, 320.0f);
    // In this state frames leave moved components alone, so setting the position stands in for a
    // drag.
    ASSERT_TRUE(manager->setState(LayoutManager::kLiveDrag));
    stick->setPosition(123.0f, 45.0f, 0.0f);  // dragged
    manager->saveLayout();
    const std::map<std::string, std::string> saved = decodeStringMap(getDataString("hudTest"));
    EXPECT_EQ(saved, (std::map<std::string, std::string>{{"7.stick.x", "123.000000"}, {"7.stick.y", "45.000000"}}))
        << "only the moved component, keyed by the device code";
    manager->setState(LayoutManager::kNormal);
    delete manager;
    manager = nullptr;

    manager = new LayoutManager("hudTest", screen);
    Sprite* again = box(20.0f, 10.0f);
    screen->addChild(again);
    // The saved place is used as soon as a component with that key is registered, although the
    // sprite is a new one and the offset says (20, 20).
    manager->registerComponent(again, "stick", 6, false, 20.0f, 20.0f, 0.0f);
    EXPECT_FLOAT_EQ(again->x, 123.0f);
    EXPECT_FLOAT_EQ(again->y, 45.0f);

    // Another device's layout is not this one's.
    delete manager;
    deviceCode = 8;
    manager = new LayoutManager("hudTest", screen);
    Sprite* other = box(20.0f, 10.0f);
    screen->addChild(other);
    manager->registerComponent(other, "stick", 6, false, 20.0f, 20.0f, 0.0f);
    EXPECT_FLOAT_EQ(other->x, 20.0f);
}

TEST_F(LayoutManagerTest, NothingIsSavedAtTheComputedPlacesOrOnDesktopsOrWithoutAName)
{
    Sprite* stick = add("stick", 20.0f, 20.0f);
    manager->setEditBounds(stick, 0.0f, 0.0f, 480.0f, 320.0f);
    // Moved away from its computed place, so there is something to save and only the missing name
    // can be the reason that nothing is.
    stick->setPosition(99.0f, 99.0f, 0.0f);
    manager->saveLayout();
    EXPECT_FALSE(hasData("hudTest")) << "no name";
    manager->setTarget("hudTest", screen);
    deviceClass = 2;
    // Moved again, as setTarget() may have laid the component out anew.
    stick->setPosition(99.0f, 99.0f, 0.0f);
    manager->saveLayout();
    EXPECT_FALSE(hasData("hudTest")) << "device class 2";
    deviceClass = 0;
    manager->resetLayout();
    manager->saveLayout();
    // A save with nothing moved still writes its record, in contrast to the two refusals above,
    // which leave none.
    EXPECT_TRUE(hasData("hudTest"));
    EXPECT_EQ(getDataString("hudTest"), "") << "no position keys";
}

TEST_F(LayoutManagerTest, ASavedLayoutThatDoesNotReadFallsBackToTheDefault)
{
    const std::string moved = encodeStringMap({{"7.stick.x", "123.000000"}, {"7.stick.y", "45.000000"}});
    // A number has to be read to its end: "12abc" is refused as a whole and not taken as 12.
    const std::string notANumber = encodeStringMap({{"7.stick.x", "12abc"}, {"7.stick.y", "45"}});
    const std::string infinite = encodeStringMap({{"7.stick.x", "inf"}, {"7.stick.y", "45"}});
    // Keys of components that are not registered do not spoil the record: "stick" is still
    // restored and no error is printed.
    const std::string withUnknown =
        encodeStringMap({{"7.ghost.x", "1"}, {"7.ghost.y", "2"}, {"7.stick.x", "123"}, {"7.stick.y", "45"}});
    struct Case {
        const char* what;
        std::string text;
        float x;
        bool errorLine;
    };
    const Case cases[] = {
        {"a good layout", moved, 123.0f, false},
        {"not Base64 of a record", "%%%not a layout%%%", 20.0f, true},
        {"a position that is not a number", notANumber, 20.0f, true},
        {"an endless position", infinite, 20.0f, true},
        {"elements that do not exist are passed over", withUnknown, 123.0f, false},
    };
    for (const Case& c : cases) {
        // Written anew in each round, so whatever the manager of the round before saved when
        // deleted has no effect.
        setDataString("hudTest", c.text);
        auto* layout = new LayoutManager("", screen);
        Sprite* stick = box(20.0f, 10.0f);
        screen->addChild(stick);
        layout->registerComponent(stick, "stick", 6, false, 20.0f, 20.0f, 0.0f);
        layout->setEditBounds(stick, 0.0f, 0.0f, 480.0f, 320.0f);
        // Neither the default 20 nor the saved 123, so both outcomes show that the load itself
        // moved the component.
        stick->setPosition(300.0f, 300.0f, 0.0f);  // where it was left before the load
        testing::internal::CaptureStdout();
        // Giving the name triggers the load, so only this call is captured and an error line can
        // come from nowhere else.
        layout->setTarget("hudTest", screen);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_FLOAT_EQ(stick->x, c.x) << c.what;
        EXPECT_EQ(output.find("ERROR") != std::string::npos, c.errorLine) << c.what << ": " << output;
        delete layout;
    }
}

TEST_F(LayoutManagerTest, TheEditButtonsArePlacedAroundTheScreenCentre)
{
    auto make = [] {
        auto* button = new Button();
        // The background part gives the button its size of 100 x 40, which the centring depends
        // on.
        button->setPartColor(kPartBackground, 0x333333, 100.0f, 40.0f);
        return button;
    };
    Button* save = make();
    Button* cancel = make();
    Button* revert = make();
    manager->setSaveButton(save);
    manager->setCancelButton(cancel);
    manager->setRevertButton(revert);
    // On a screen of 480 x 320: (480 - 100) / 2 = 190. The middle button is centred, 160 - 20 =
    // 140, and the others sit 45 above and below it, their height plus a gap of 5.
    EXPECT_FLOAT_EQ(save->x, 190.0f);
    EXPECT_FLOAT_EQ(save->y, 185.0f);
    EXPECT_FLOAT_EQ(cancel->y, 140.0f);
    EXPECT_FLOAT_EQ(revert->y, 95.0f);
    EXPECT_EQ(save->alpha, 0.0f);
    EXPECT_EQ(save->getParent(), screen);
    // A button already placed keeps its place; the one it replaces goes.
    Button* other = make();
    // A button at the origin counts as not yet placed, so any other position is enough to keep it
    // where it is.
    other->setPosition(1.0f, 2.0f, 0.0f);
    manager->setSaveButton(other);
    EXPECT_TRUE(save->isReleased());
    EXPECT_FLOAT_EQ(other->x, 1.0f);
}

TEST_F(LayoutManagerTest, ArrangeModeSaveCancelAndRevert)
{
    EventLog log;
    log.listenTo(manager);
    manager->setTarget("hudTest", screen);
    // Registered and given bounds, hence editable; the decoration below is neither and so is
    // dimmed in the edit.
    Sprite* stick = add("stick", 20.0f, 20.0f);
    manager->setEditBounds(stick, 0.0f, 0.0f, 480.0f, 320.0f);
    Sprite* decoration = box(5.0f, 5.0f);
    screen->addChild(decoration);
    const int32_t before = screen->getNumChildren();

    ASSERT_TRUE(manager->setState(LayoutManager::kArrange));
    EXPECT_FALSE(manager->setState(LayoutManager::kArrange)) << "already there";
    EXPECT_FLOAT_EQ(decoration->alpha, 0.25f);
    EXPECT_FLOAT_EQ(stick->alpha, 1.0f);
    // The overlay is the lowest child, so it lies behind the components being arranged.
    EXPECT_EQ(screen->getChildAt(0)->name, "layoutManagerEditOverlay");
    ASSERT_NE(manager->getTouchShield(), nullptr);
    ASSERT_NE(manager->getSaveButton(), nullptr);
    // No buttons were set, so the manager made its own as label buttons, which is what allows the
    // cast.
    EXPECT_EQ(static_cast<LabelButton*>(manager->getSaveButton())->getLabel(), "Save");
    EXPECT_EQ(static_cast<LabelButton*>(manager->getCancelButton())->getLabel(), "Cancel");
    EXPECT_EQ(static_cast<LabelButton*>(manager->getRevertButton())->getLabel(), "Revert");
    EXPECT_FLOAT_EQ(manager->getSaveButton()->alpha, 1.0f);
    EXPECT_GT(screen->getChildIndex(manager->getSaveButton()), screen->getChildIndex(manager->getTouchShield()))
        << "the buttons can be pressed";
    // The handle carries the key as its name and is dragged in place of the component, which
    // follows it on the next frame.
    Button* frame = manager->getFrame("stick");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->name, "stick");
    EXPECT_TRUE(frame->isDraggable());
    ASSERT_NE(screen->getChildByName("layoutPromptText"), nullptr);
    EXPECT_GT(screen->getNumChildren(), before);

    // Dragging the handle drags the component; Save keeps it there.
    frame->setPosition(200.0f, 150.0f, 0.0f);
    frames(1);
    EXPECT_FLOAT_EQ(stick->x, 200.0f);
    // The click does it all at once: it stores the place, leaves the edit state, takes the
    // handles, shield and prompt away and sends one event. The buttons are kept and only made
    // invisible.
    manager->getSaveButton()->dispatchEvent(kButtonClick);
    EXPECT_EQ(manager->getState(), LayoutManager::kNormal);
    EXPECT_EQ(log.take(), (std::vector<int32_t>{LayoutManager::kLayoutChangedEvent}));
    EXPECT_EQ(manager->getFrame("stick"), nullptr);
    EXPECT_EQ(manager->getTouchShield(), nullptr);
    EXPECT_EQ(screen->getChildByName("layoutManagerEditOverlay"), nullptr);
    EXPECT_EQ(screen->getChildByName("layoutPromptText"), nullptr);
    EXPECT_FLOAT_EQ(decoration->alpha, 1.0f);
    EXPECT_FLOAT_EQ(manager->getSaveButton()->alpha, 0.0f);
    frames(1);
    EXPECT_FLOAT_EQ(stick->x, 200.0f) << "its stored place holds";

    // Moved again and cancelled: the saved place comes back.
    manager->setState(LayoutManager::kArrange);
    // Only the handle is moved; the frame after it carries the component along, so cancelling has
    // a real change to undo.
    manager->getFrame("stick")->setPosition(10.0f, 10.0f, 0.0f);
    frames(1);
    manager->getCancelButton()->dispatchEvent(kButtonClick);
    frames(1);
    EXPECT_FLOAT_EQ(stick->x, 200.0f);

    // Revert: back to the computed place, but the store keeps the saved one until a save.
    manager->setState(LayoutManager::kArrange);
    manager->getRevertButton()->dispatchEvent(kButtonClick);
    EXPECT_EQ(manager->getState(), LayoutManager::kArrange) << "the edit goes on";
    // 20 is the computed place, not the saved 200. Unlike Save and Cancel, Revert stays in the
    // edit, so the user still decides whether the change is kept.
    EXPECT_FLOAT_EQ(stick->x, 20.0f);
    EXPECT_FALSE(decodeStringMap(getDataString("hudTest")).empty());
    manager->setState(LayoutManager::kNormal);
}

TEST_F(LayoutManagerTest, LiveDragMakesTheComponentsDraggableAndDestructionSaves)
{
    manager->setTarget("hudTest", screen);
    auto* button = new Button();
    button->setPartColor(kPartBackground, 0x333333, 40.0f, 40.0f);
    screen->addChild(button);
    manager->registerComponent(button, "fire", 6, false, 400.0f, 20.0f, 0.0f);
    manager->setEditBounds(button, 300.0f, 0.0f, 480.0f, 160.0f);
    // Unlike the arrange state, no handles are used here: the components themselves become
    // draggable.
    manager->setState(LayoutManager::kLiveDrag);
    EXPECT_TRUE(button->isDraggable());
    EXPECT_TRUE(button->dragWhenDisabled) << "a disabled button can still be dragged";
    button->setPosition(350.0f, 100.0f, 0.0f);
    // In the normal state this frame would have put the button back at 400.
    frames(1);
    EXPECT_FLOAT_EQ(button->x, 350.0f) << "nothing is pulled back while dragging";
    // Deleted in the middle of dragging, without going back to the normal state: the destructor
    // has to save the moved place and also undo the dragging flag on a button that lives on.
    delete manager;
    manager = nullptr;
    EXPECT_EQ(decodeStringMap(getDataString("hudTest")).at("7.fire.x"), "350.000000");
    EXPECT_FALSE(button->isDraggable());
    manager = new LayoutManager("", screen);
}

}  // namespace
