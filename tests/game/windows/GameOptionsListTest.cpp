/*
 * Operates a GameOptionsList the way a player would and checks what arrives in the profile
 * settings, the device globals and the sound engine. A test first sets the globals that describe
 * the device, because the list reads them while its rows are built, then calls make(), adds rows
 * by section or singly, and flips toggles or moves sliders. The fixture logs the option events a
 * list sends and returns the globals to fixed or saved values afterwards. Destroying the list is a
 * tested step too, since that is when graphics changes are applied and the player is saved.
 */
#include <AL/al.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/progress/PlayerProgress.h"
#include "velmar/io/DataManager.h"
#include "game/windows/GameOptionsList.h"
#include "tests/velmar/engine/scene/SceneTestSupport.h"
#include "tests/velmar/engine/ui/UpdateFrames.h"
#include "tests/velmar/io/sound/SoundTestSupport.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/graphics/GraphicsOption.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/ui/ColorSlider.h"
#include "velmar/engine/ui/LabelBox.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Slider.h"
#include "velmar/io/sound/Sound.h"
#include "velmar/io/sound/SoundOpenAL.h"
#include "velmar/io/sound/SoundSource.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/io/sound/SoundSettings.h"
#include "velmar/profile/InputActions.h"
#include "velmar/services/Device.h"
#include "velmar/services/IMediaPlayer.h"

namespace {

constexpr int kRate = LoopbackSoundEngine::kRate;

// Asks OpenAL for the gain of the source itself, so a test can tell that a volume change reached a
// sound already playing and not just the settings. The cast is unchecked: the sound must be a
// SoundOpenAL that has a source.
float sourceGain(Sound* sound)
{
    // A failed query leaves the variable as it was, and OpenAL gains are not negative, so -1 shows
    // up as a mismatch.
    float gain = -1.0f;
    alGetSourcef(static_cast<SoundOpenAL*>(sound)->source->sourceId, AL_GAIN, &gain);
    return gain;
}

// Reports a pad for whatever controller is asked about, so pointing currentGamePad here or at null
// is enough to simulate a pad present or absent.
class ConnectedPad : public IGamePad {
public:
    bool isConnected(int32_t) override { return true; }
};

// A music library that starts when asked.
class LibraryPlayer : public IMediaPlayer {
public:
    bool startLibraryMusic() override
    {
        ++starts;
        return true;
    }
    void stopLibraryMusic() override { ++stops; }
    // Calls received, so a test can tell that the list asked the player and did not just move its
    // switch.
    int starts = 0;
    int stops = 0;
};

// The option events of a list, by label.
class OptionLog : public Object {
public:
    void onEvent(Event* event)
    {
        // The type is tested before the cast, since only this event is treated as a DataEvent.
        if (event->type == GameOptionsList::kOptionChangedEvent)
            labels.push_back(static_cast<DataEvent*>(event)->stringValues["option"]);
    }
    // Kept in order of arrival with repeats, so comparing the whole vector also catches an option
    // reported twice or not at all.
    std::vector<std::string> labels;
};

class GameOptionsListTest : public SoundFixture {
protected:
    // The device's list of profiles holds this many names.
    static void storePlayers(int32_t count)
    {
        const std::string names = std::string(PlayerSection) + ".allNames";
        // Names are stored as one bool each, so the old ones go first; otherwise storePlayers(1)
        // after storePlayers(3) would still leave three profiles.
        removeDataKeys(names);
        for (int32_t i = 0; i < count; ++i)
            setDataBool("player" + std::to_string(i), true, names);
    }
    void SetUp() override
    {
        SoundFixture::SetUp();
        resources.write("loop.wav", simpleWav(1, kRate, 16, le16Samples(sineSamples(kRate / 2, 1, 440.0, kRate, 0.5))));
        resources.write("theme.caf", simpleCaf(kRate, 2, sineSamples(40000, 2, 440.0, kRate, 0.5)));
        setFrameRate(60);
        resetCurrentPlayer();
        storePlayers(1);
        // Tests start without a keyboard, and one that needs key bindings switches it on itself.
        savedKeyboard = keyboardAvailable;
        keyboardAvailable = false;
        // Actions and their names live in two containers, and both must be emptied: a name left
        // over from another test would count as something to map.
        inputActions().clear();
        inputActionNames().clear();
    }
    void TearDown() override
    {
        // The list goes first, because its destructor may apply and save changes and needs the
        // settings and the pad still in place.
        list.reset();
        currentGamePad = savedPad;
        keyboardAvailable = savedKeyboard;
        // These device globals are not saved in SetUp, so fixed values are put back for the next
        // test.
        deviceCanVibrate = false;
        deviceMaxGraphicsQuality = 1;
        deviceShadowLevels = 3;
        deviceVibrationEnabled = true;
        soundSettings = SoundSettings{};
        inputActions().clear();
        inputActionNames().clear();
        resetCurrentPlayer();
        flushReleasedObjects();
        stopAllAnimations();
        SoundFixture::TearDown();
    }

    // Replaces the current list. The new one is constructed before reset() destroys the old one,
    // so a former list with changes saves after its successor exists. Pointers to rows of the old
    // list are invalid afterwards.
    GameOptionsList* make()
    {
        list.reset(new GameOptionsList(0, 300.0f, 200.0f));
        // The log belongs to the fixture and is not cleared here, so labels from several lists in
        // one test add up.
        list->addEventListener(GameOptionsList::kOptionChangedEvent, FunctorWrapper(&log, &OptionLog::onEvent));
        return list.get();
    }

    // Section titles as "# title", then the labels of the row controls, top to bottom.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        size_t section = 0;
        for (DisplayObject* item : list->getItems()) {
            for (int32_t i = 0; i < item->getNumChildren(); ++i) {
                DisplayObject* child = item->getChildAt(i);
                // Such a child is neither a section title nor a control, and counting it would add
                // an entry to the row.
                if (child->name == "label")
                    continue;
                // A title box yields no text here, so the n-th box is paired with the n-th section
                // name. With more boxes than names at() throws, which fails the test instead of
                // reading past the end.
                if (dynamic_cast<LabelBox*>(child))
                    out.push_back("# " + list->sectionNames.at(section++));
                else
                    out.push_back(child->name);
            }
        }
        return out;
    }

    // Throws for a label without a row, so a missing row fails at the lookup. The pointer holds
    // until the list is replaced or reset.
    LabelToggle* toggle(const std::string& label) { return list->toggleButtons.at(label); }

    // Fills the action and adds its name to the separate name list. Passing -1 for both key and
    // button still makes an action that gets a mapping row.
    void registerAction(const std::string& name, int32_t key, int32_t button)
    {
        InputAction& action = getInputAction(name);
        action.name = name;
        action.key = key;
        action.gamepadButton = button;
        inputActionNames().push_back(name);
    }

    FakeGraphics fake;
    ConnectedPad pad;
    // Initialised when the fixture is constructed, before SetUp runs, so it holds the pad that was
    // in place before the test.
    IGamePad* savedPad = currentGamePad;
    bool savedKeyboard = false;
    OptionLog log;
    // Declared last so that it would be destroyed before the pad, the log and the fake graphics
    // above, members being destroyed in reverse order.
    std::unique_ptr<GameOptionsList> list;
};

// The cases vary one list of rules: Vibrate needs a device that vibrates, Controls needs a
// keyboard or a pad and names those present, and Reset Data appears only with a single stored
// profile.
TEST_F(GameOptionsListTest, StandardSectionsFollowTheDeviceAndTheStoredProfiles)
{
    struct Case {
        const char* name;
        bool keyboard;
        bool gamepad;
        bool vibrates;
        int32_t storedProfiles;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"phone", false, false, true, 1,
         {"# App", "Sound", "Music", "Vibrate", "iPod", "# Other", "Help", "Purchases", "Reset Data"}},
        {"desktop", true, false, false, 1,
         {"# App", "Sound", "Music", "iPod", "# Controls", "Key Mappings", "# Other", "Help", "Purchases",
          "Reset Data"}},
        {"desktop with a pad, two profiles", true, true, false, 2,
         {"# App", "Sound", "Music", "iPod", "# Controls", "Key/Gamepad Mappings", "# Other", "Help", "Purchases"}},
        {"tablet with a pad", false, true, true, 3,
         {"# App", "Sound", "Music", "Vibrate", "iPod", "# Controls", "Gamepad Mappings", "# Other", "Help",
          "Purchases"}},
    };
    // Without at least one action the Controls section would be missing in all the cases.
    registerAction("jump", kKeySpace, kPadA);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keyboardAvailable = c.keyboard;
        currentGamePad = c.gamepad ? &pad : nullptr;
        deviceCanVibrate = c.vibrates;
        storePlayers(c.storedProfiles);
        // A new list for each case, as rows already built would not follow the changed globals.
        make()->buildAllSections();
        EXPECT_EQ(rows(), c.expected);
        // Titles are not counted as rows: the desktop case expects 10 entries, 3 of them titles,
        // so rowCount must be 7.
        EXPECT_EQ(list->rowCount, static_cast<int32_t>(c.expected.size() - list->sectionNames.size()));
    }
    // Without any input action there is nothing to map, whatever the device.
    inputActionNames().clear();
    // The globals still describe the last case, a tablet with a pad, so the missing Controls
    // section can only come from the empty name list.
    make()->buildAllSections();
    EXPECT_EQ(list->sectionNames, (std::vector<std::string>{"App", "Other"}));
}

TEST_F(GameOptionsListTest, GraphicsOptionsGetARowEachInKeyOrderAndCycleTheirChoices)
{
    GraphicsOption* fog = fake.addOption("fog", "Fog");
    fog->addChoice("Off", "0");
    fog->addDisabledChoice("Far", "2", "Far fog needs a faster device.");
    fog->addChoice("Near", "1");
    // Index 2 is "Near", whose value is "1". Index and value differ here, so confusing the two
    // would fail the checks below.
    fog->setDefaultChoice(2);
    fake.addOption("bloom", "Bloom")->addChoice("On", "1");
    make()->buildSectionRows("App", true);
    const std::vector<std::string> all = rows();
    ASSERT_EQ(all.size(), 5u);
    // Bloom was added after Fog but comes first, because rows follow the option keys and "bloom"
    // sorts before "fog".
    EXPECT_EQ(all[3], "Bloom");
    EXPECT_EQ(all[4], "Fog");

    LabelToggle* row = toggle("Fog");
    EXPECT_EQ(row->getSelectedLabel(), "Near");
    row->toggle();  // past the last choice: back to the first
    EXPECT_EQ(row->getSelectedLabel(), "Off");
    // Both labels carry the current choice, so the text is right whichever state the toggle is in;
    // the first choice shows as unselected.
    EXPECT_EQ(row->getUnselectedLabel(), "Off");
    EXPECT_FALSE(row->isSelected());
    // The profile keeps the value of the choice, not its index. The next toggle moves to index 1,
    // "Far", and therefore stores "2".
    EXPECT_EQ(profileSettings().graphicsOptions.at("fog"), "0");
    row->toggle();  // a choice with a reason is still stored
    EXPECT_EQ(profileSettings().graphicsOptions.at("fog"), "2");
    EXPECT_TRUE(list->graphicsOptionsChanged);
    EXPECT_EQ(log.labels, (std::vector<std::string>{"Fog", "Fog"}));
}

// A row for n levels offers n + 1 choices, OFF included, and the stored quality is an index into
// them. A count of -1 takes the device's own number of levels, 3 here, which gives OFF, LOW,
// MEDIUM and HIGH.
TEST_F(GameOptionsListTest, ShadowRowsOfferChoicesByLevelCountAndCycleBackToTheFirst)
{
    deviceShadowLevels = 3;
    make();
    list->addShadowQualityRow("Shadows 2", 2);
    list->addShadowQualityRow("Shadows device", -1);
    list->addShadowQualityRow("Shadows 1", 1);
    EXPECT_EQ(list->choices.at("Shadows 2"), (std::vector<std::string>{"OFF", "LOW", "HIGH"}));
    EXPECT_EQ(list->choices.at("Shadows device"), (std::vector<std::string>{"OFF", "LOW", "MEDIUM", "HIGH"}));
    EXPECT_EQ(list->choices.at("Shadows 1"), (std::vector<std::string>{"OFF", "ON"}));
    EXPECT_EQ(GameOptionsList::shadowQualityChoices(0), (std::vector<std::string>{"OFF"}));

    // Index 2 of OFF, LOW, HIGH is the last choice, so one toggle wraps to 0.
    profileSettings().shadowQuality = 2;
    make()->addShadowQualityRow("Shadows", 2);
    EXPECT_EQ(toggle("Shadows")->getSelectedLabel(), "HIGH");
    toggle("Shadows")->toggle();
    EXPECT_EQ(profileSettings().shadowQuality, 0);
    EXPECT_EQ(toggle("Shadows")->getSelectedLabel(), "OFF");
    EXPECT_TRUE(list->shadowChanged);

    // A device without shadows refuses and flags nothing.
    profileSettings().shadowQuality = 0;
    // Built in a new list, so shadowChanged starts clear and the change made above cannot mask a
    // wrong flag.
    make()->addShadowQualityRow("No shadows", 0);
    toggle("No shadows")->toggle();
    EXPECT_EQ(profileSettings().shadowQuality, 0);
    EXPECT_FALSE(list->shadowChanged);
    EXPECT_FALSE(toggle("No shadows")->isSelected());
}

// Both cases start at quality 0 and ask for 1. A limit of 1 lets it through as HIGH; a limit of 0
// leaves the profile at 0, puts both labels back to LOW and leaves qualityChanged clear.
TEST_F(GameOptionsListTest, GraphicsQualityAboveTheDeviceLimitIsRefused)
{
    struct Case {
        int32_t limit;
        int32_t expected;
        const char* shown;
        bool flagged;
    };
    for (const Case& c : {Case{1, 1, "HIGH", true}, Case{0, 0, "LOW", false}}) {
        SCOPED_TRACE(c.limit);
        deviceMaxGraphicsQuality = c.limit;
        profileSettings().graphicsQuality = 0;
        make()->addGraphicsQualityRow("Graphics");
        toggle("Graphics")->toggle();
        EXPECT_EQ(profileSettings().graphicsQuality, c.expected);
        EXPECT_EQ(toggle("Graphics")->getSelectedLabel(), c.shown);
        EXPECT_EQ(toggle("Graphics")->getUnselectedLabel(), c.shown);
        EXPECT_EQ(list->qualityChanged, c.flagged);
    }
}

TEST_F(GameOptionsListTest, SoundAndMusicSwitchesReachTheSoundEngine)
{
    startEngine();
    Sound* effect = playSoundLooping("loop.wav", true);
    Sound* music = playMusic("theme.caf", true, 0, 0, 0, NonPositionalDistance, 1.0f);
    // Stops the test here if a sound failed to start, since both pointers are dereferenced below.
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(music, nullptr);
    make()->buildSectionRows("App", true);
    ASSERT_TRUE(toggle("Sound")->isSelected());

    toggle("Sound")->toggle();
    // The choice lives twice, as an int in the profile and as a bool in soundSettings, and the
    // switch has to change both.
    EXPECT_EQ(profileSettings().soundEnabled, 0);
    EXPECT_FALSE(soundSettings.soundEnabled);
    EXPECT_EQ(effect->fadeState, 2) << "effects fade out";
    EXPECT_EQ(music->fadeState, 0) << "music goes on";

    // Without a track of its own the list fades all music out.
    list->musicTrack.clear();
    toggle("Music")->toggle();
    EXPECT_EQ(profileSettings().musicEnabled, 0);
    EXPECT_FALSE(soundSettings.musicEnabled);
    EXPECT_EQ(music->fadeState, 2);

    // With one, switching on plays it and switching off unloads it.
    list->musicTrack = "theme.caf";
    toggle("Music")->toggle();
    EXPECT_TRUE(soundSettings.musicEnabled);
    EXPECT_TRUE(isSoundPlaying("theme.caf"));
    toggle("Music")->toggle();
    // A frame runs before the check, so the unloading need not be complete when toggle() returns.
    frame();
    EXPECT_FALSE(isSoundPlaying("theme.caf"));
    // One event for each toggle: Sound once, then Music off, on and off again.
    EXPECT_EQ(log.labels, (std::vector<std::string>{"Sound", "Music", "Music", "Music"}));
}

TEST_F(GameOptionsListTest, AVolumeSliderChangesTheSoundsAlreadyPlaying)
{
    startEngine();
    Sound* effect = playSoundLooping("loop.wav", true);
    ASSERT_NE(effect, nullptr);
    ProfileSettings& profile = profileSettings();
    // The row gets just the address of the profile field, yet a move must also reach soundSettings
    // and the source that is already playing.
    make()->addFloatSliderRow("Sound Volume", "", "", &profile.soundVolume, false, 0.0f, 1.0f);
    list->sliders.at("Sound Volume")->setValue(true, 0.25f);
    EXPECT_FLOAT_EQ(profile.soundVolume, 0.25f);
    EXPECT_FLOAT_EQ(soundSettings.soundVolume, 0.25f);
    EXPECT_FLOAT_EQ(sourceGain(effect), 0.25f);
    EXPECT_EQ(log.labels, (std::vector<std::string>{"Sound Volume"}));
}

TEST_F(GameOptionsListTest, VibrationAndIntAndColourRowsWriteTheirValues)
{
    // Set before the rows are built, or there would be no Vibrate row to toggle.
    deviceCanVibrate = true;
    make()->buildSectionRows("App", true);
    toggle("Vibrate")->toggle();
    EXPECT_EQ(profileSettings().vibrateEnabled, 0);
    EXPECT_FALSE(deviceVibrationEnabled);

    int32_t count = 3;
    int32_t colour = 0xFF0000;
    list->addIntSliderRow("Count", "1", "9", &count, true, 1.0f, 9.0f);
    list->addColorRow("Colour", &colour);
    list->sliders.at("Count")->setValue(true, 6.75f);
    // The slider value is cut, not rounded: 6.75 becomes 6, where rounding would give 7.
    EXPECT_EQ(count, 6);
    auto* colourSlider = static_cast<ColorSlider*>(list->sliders.at("Colour"));
    colourSlider->setValue(true, 2.0f);
    // The expected colour comes from the slider itself, so the next check is needed to prove that
    // the value really moved away from its start.
    EXPECT_EQ(colour, colourSlider->getColor());
    EXPECT_NE(colour, 0xFF0000);
}

// The stored 3.5 lies above the slider's end of 2.0. Writing the clamped value back while building
// the row would slow the player's camera just by opening the options, so the profile may change
// only through a move of the slider.
TEST_F(GameOptionsListTest, ASensitivityOutsideTheSliderRangeIsKeptUntilThePlayerMovesIt)
{
    PlayerProfile& profile = currentPlayerProfile();
    profile.screenRotationSpeed = 3.5f;
    make()->addFloatSliderRow("Look Sensitivity", "", "", &profile.screenRotationSpeed, false, 0.2f, 2.0f);
    EXPECT_FLOAT_EQ(list->sliders.at("Look Sensitivity")->getValue(), 2.0f) << "the slider shows its end";
    EXPECT_FLOAT_EQ(profile.screenRotationSpeed, 3.5f);
    EXPECT_FALSE(list->hasUnsavedChanges());
    // Closing is the moment a save would happen, so the list is destroyed before the save count is
    // read.
    list.reset();
    EXPECT_FLOAT_EQ(profile.screenRotationSpeed, 3.5f);
    EXPECT_EQ(getPlayerSaveCount(), 0) << "nothing was changed, nothing is saved";

    make()->addFloatSliderRow("Look Sensitivity", "", "", &profile.screenRotationSpeed, false, 0.2f, 2.0f);
    list->sliders.at("Look Sensitivity")->setValue(true, 1.0f);
    EXPECT_FLOAT_EQ(profile.screenRotationSpeed, 1.0f);
}

TEST_F(GameOptionsListTest, ClosingAppliesTheGraphicsChangesOnceAndSavesOnceUnlessDataWasReset)
{
    GraphicsOption* fog = fake.addOption("fog", "Fog");
    fog->addChoice("Off", "0");
    fog->addChoice("On", "1");
    make()->buildSectionRows("App", true);
    toggle("Fog")->toggle();
    EXPECT_TRUE(list->hasUnsavedChanges());
    list.reset();
    EXPECT_EQ(getPlayerSaveCount(), 1);
    // The fake's option is read after the list is gone, as closing applies the choice. With two
    // choices, ending on "0" means the row started on "On".
    EXPECT_EQ(fake.getOption("fog")->getCurrentChoice()->value, "0");

    make()->buildSectionRows("App", true);
    toggle("Fog")->toggle();
    // The same toggle as before would count as unsaved, but a reset must win: saving now would
    // write the old settings over the erased data. The save count therefore stays at 1.
    list->dataWasReset = true;
    EXPECT_FALSE(list->hasUnsavedChanges());
    list.reset();
    EXPECT_EQ(getPlayerSaveCount(), 1);
}

// These rows use a toggle as a push button, so after each press the list has to put the selection
// back. Help is pressed too but must not appear in the log.
TEST_F(GameOptionsListTest, PushButtonRowsNeverStaySelectedAndReportOnceExceptTheHelpRow)
{
    make()->buildSectionRows("Other", true);
    for (const char* label : {"Purchases", "Reset Data"}) {
        toggle(label)->toggle();
        EXPECT_FALSE(toggle(label)->isSelected()) << label;
    }
    toggle("Help")->toggle();
    EXPECT_FALSE(toggle("Help")->isSelected());
    EXPECT_EQ(log.labels, (std::vector<std::string>{"Purchases", "Reset Data"}));
    EXPECT_TRUE(list->changed);
}

// No media player is installed by this test, so the request to start fails and the list has to
// undo both the switch and the stored setting.
TEST_F(GameOptionsListTest, TheLibraryMusicRowTurnsItselfOffWhenNoLibraryMusicStarts)
{
    profileSettings().iPodEnabled = 0;
    make()->buildSectionRows("App", true);
    ASSERT_EQ(list->iPodRow, toggle("iPod"));
    toggle("iPod")->toggle();
    EXPECT_FALSE(toggle("iPod")->isSelected());
    EXPECT_EQ(profileSettings().iPodEnabled, 0);
}

TEST_F(GameOptionsListTest, LibraryMusicThatEndsTurnsTheRowOffAndTheListMusicComesBack)
{
    startEngine();
    LibraryPlayer library;
    currentMediaPlayer = &library;
    make()->buildSectionRows("App", true);
    list->musicTrack = "theme.caf";
    toggle("iPod")->toggle();
    // A start that succeeds keeps the row on, unlike the test above where it is refused.
    EXPECT_EQ(library.starts, 1);
    EXPECT_TRUE(toggle("iPod")->isSelected());
    EXPECT_EQ(profileSettings().iPodEnabled, 1);

    // The player reports the end of its music by itself. The list answers by clearing the setting,
    // switching the row off and calling stop once, and its own track returns only after a pause.
    library.dispatchEvent(IMediaPlayer::kLibraryMusicStoppedEvent);
    EXPECT_EQ(profileSettings().iPodEnabled, 0);
    EXPECT_FALSE(toggle("iPod")->isSelected());
    EXPECT_EQ(library.stops, 1);
    EXPECT_FALSE(isSoundPlaying("theme.caf"));
    // Twelve frames at the 60 a second set in SetUp are 200 ms.
    stepUpdateFrames(12);  // past the 100 ms pause
    EXPECT_TRUE(isSoundPlaying("theme.caf"));
    // The player is a local, so the list that listens to it must go before it does; TearDown would
    // be too late.
    list.reset();
    currentMediaPlayer = nullptr;
}

TEST_F(GameOptionsListTest, InputMappingRowsShowTheBindingsOfTheDevicesPresent)
{
    registerAction("jump", kKeySpace, kPadA);
    registerAction("menu", -1, -1);
    // Marked as not remappable and listed by name, so the refusal below comes from the mark and
    // not from a missing entry.
    getInputAction("locked").remappable = 0;
    inputActionNames().push_back("locked");
    const std::string key = getKeyName(kKeySpace);
    const std::string button = getGamepadButtonName(kPadA);
    struct Case {
        bool keyboard;
        bool gamepad;
        std::string shown;
    };
    // The key comes before the button, joined by " / " only when both devices are present; with
    // neither the text is empty.
    for (const Case& c : {Case{true, true, key + " / " + button}, Case{false, true, button}, Case{true, false, key},
                          Case{false, false, ""}}) {
        keyboardAvailable = c.keyboard;
        currentGamePad = c.gamepad ? &pad : nullptr;
        EXPECT_EQ(GameOptionsList::inputMappingText("jump"), c.shown) << c.keyboard << c.gamepad;
    }
    // The last case left no device in place, and rows are still created: the bindings shown depend
    // on devices, the existence of a row does not.
    make();
    EXPECT_NE(list->addInputMappingRow("jump"), nullptr);
    EXPECT_NE(list->addInputMappingRow("menu"), nullptr);
    EXPECT_EQ(list->addInputMappingRow("locked"), nullptr);
    EXPECT_EQ(list->addInputMappingRow("unknown"), nullptr);
    // Only "jump" and "menu" are kept, as a refused action leaves no entry behind.
    EXPECT_EQ(list->inputMappingButtons.size(), 2u);
}

}  // namespace
