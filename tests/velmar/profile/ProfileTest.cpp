/*
 * Checks the profile behind the settings: selecting, loading, saving and deleting players, and
 * what the profile passes on to sound, graphics, input, analytics and the cloud. The settings,
 * input actions and current player are global, so a test installs a Profile, changes the global
 * values and then looks at the stored data or at the fakes. Several tests set an unsaved value
 * just before a load, which tells a real reload from a value left in memory. Selecting the player
 * already selected does nothing, so tests go by way of another player or call load() to force a
 * read.
 */
#include "ProfileTestSupport.h"

#include <algorithm>

#include "../engine/scene/SceneTestSupport.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Time.h"
#include "velmar/engine/graphics/GraphicsOption.h"
#include "velmar/io/sound/SoundSettings.h"

namespace {

class ProfileTest : public ProfileFixture {
protected:
    // The current player is replaced and the old profile destroyed, so a pointer from an earlier
    // call is no longer valid.
    Profile* install()
    {
        auto* profile = new Profile();
        setCurrentPlayer(profile);
        return profile;
    }
};

bool listed(const std::string& name)
{
    const std::vector<std::string> names = listPlayers();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Counts what the profile hands to the graphics object.
class CountingGraphics : public FakeGraphics {
public:
    CountingGraphics()
    {
        hasStencilBits = 1;
        supportsDepthTextures = 1;
        GraphicsOption* lighting = addOption("lighting", "Lighting");
        lighting->addChoice("Off", "0");
        lighting->addChoice("On", "1");
        GraphicsOption* bloom = addOption("bloom", "Bloom");
        bloom->addChoice("Off", "0");
        bloom->addChoice("On", "1");
    }
    void setOptionValue(const std::string& key, const std::string& value) override
    {
        values.push_back(key + "=" + value);
        IGraphics::setOptionValue(key, value);
    }
    void applyOptions() override { ++applies; }
    std::vector<std::string> values;
    int applies = 0;
};

// Hears the bindings-changed event while it lives.
class BindingListener : public Object {
public:
    BindingListener()
    {
        inputMappingDispatcher().addEventListener(kInputMappingChangedEvent,
                                                  FunctorWrapper(this, &BindingListener::heard));
    }
    // The listeners are locals of their tests, so they have to leave the global dispatcher before
    // it could call a destroyed one.
    ~BindingListener() override { inputMappingDispatcher().removeListenersOfObject(this); }
    void heard(Event* = nullptr) { ++events; }
    int events = 0;
};

} // namespace

TEST_F(ProfileTest, SelectingTheSelectedPlayerWritesNothing)
{
    install();
    ASSERT_TRUE(selectPlayer("anna"));
    // Drops the writes of the first selection, so any write found below comes from the repeat.
    log.writes.clear();

    EXPECT_TRUE(selectPlayer("anna"));
    EXPECT_TRUE(log.writes.empty());
    EXPECT_EQ(getCurrentPlayerName(), "anna");
}

TEST_F(ProfileTest, NewPlayerSavesItsDefaultsAtOnceAndIsListed)
{
    install();
    const int64_t before = getTimeSeconds();
    ASSERT_TRUE(selectPlayer("bob"));

    EXPECT_FALSE(stored("bob", "data").empty());
    EXPECT_TRUE(listed("bob"));
    EXPECT_EQ(getDataString("lastPlayer", "Velmar.Player"), "bob");
    EXPECT_EQ(getDataString("appVersion", "Velmar.Device"), "3.1");
    // One save covers the whole selection.
    EXPECT_EQ(log.writes.size(), 1u);

    const std::string id = profileSettings().playerId;
    ASSERT_EQ(id.rfind("device-7", 0), 0u) << id;
    // The prefix "device-7" is 8 characters long and what follows must be digits: "device-71000"
    // would give 1000.
    const int64_t stamp = std::stoll(id.substr(8));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, getTimeSeconds());

    // The stored id comes back, not a new one.
    profileSettings().playerId = "changed";
    // Goes by way of the guest, because selecting "bob" again while he is selected would read
    // nothing.
    selectPlayer(std::string());
    selectPlayer("bob");
    EXPECT_EQ(profileSettings().playerId, id);
}

TEST_F(ProfileTest, LoadResetsEverySettingButKeepsIPodEnabled)
{
    Profile* profile = install();
    selectPlayer("cara");
    profileSettings().soundVolume = 0.25f;
    profileSettings().handed = 0;
    profile->save();

    // Set after the save and yet kept by the load, unlike the two volumes, which go back to 0.25
    // and 1.0.
    profileSettings().iPodEnabled = 1;
    profileSettings().soundVolume = 0.75f;
    profileSettings().musicVolume = 0.5f;  // never saved
    EXPECT_TRUE(profile->load());

    EXPECT_EQ(profileSettings().iPodEnabled, 1);
    EXPECT_FLOAT_EQ(profileSettings().soundVolume, 0.25f);
    EXPECT_FLOAT_EQ(profileSettings().musicVolume, 1.0f);
    EXPECT_EQ(profileSettings().handed, 0);
    // The sound settings follow what was loaded.
    EXPECT_FLOAT_EQ(soundSettings.soundVolume, 0.25f);
    EXPECT_FLOAT_EQ(soundSettings.musicVolume, 1.0f);
}

TEST_F(ProfileTest, PlayTimeIsReportedOncePerTenMinutes)
{
    install();
    // One tick now counts as one second, so 1800 ticks are 30 minutes and cross a ten-minute mark
    // at 600, 1200 and 1800. The rate is global and is set to 30 again after the loop.
    setFrameRate(1);
    for (int i = 0; i < 1800; ++i)
        dispatchGlobalEvent(11);
    setFrameRate(30);

    EXPECT_FLOAT_EQ(profileSettings().playTime, 1800.0f);
    const std::vector<std::string> expected = {"Total Play Time Minutes=10", "Total Play Time Minutes=20",
                                               "Total Play Time Minutes=30"};
    EXPECT_EQ(analytics.events, expected);
}

TEST_F(ProfileTest, ClockJumpOfAnHourIsReported)
{
    install();
    ProfileSettings& s = profileSettings();
    dispatchGlobalEvent(11);  // the first tick only records the time
    EXPECT_NE(s.lastTimeChecked, 0);
    EXPECT_EQ(clockJumpDetected, 0);

    const int32_t now = static_cast<int32_t>(getTimeSeconds());
    s.lastTimeChecked = now - 3600;  // below the limit, even with a second passing
    dispatchGlobalEvent(11);
    EXPECT_EQ(clockJumpDetected, 0);
    EXPECT_TRUE(analytics.events.empty());

    // A gap of 3610 seconds is past the limit even though 3600 was not. The check then stores the
    // present time, so the next tick measures from there.
    s.lastTimeChecked = now - 3610;
    dispatchGlobalEvent(11);
    EXPECT_EQ(clockJumpDetected, 1);
    EXPECT_EQ(analytics.events, std::vector<std::string>{"Clock Cheat"});
    EXPECT_GE(s.lastTimeChecked, now);
}

TEST_F(ProfileTest, GraphicsQualityAppliedTwiceChangesTheOptionsOnce)
{
    CountingGraphics fake;
    Profile* profile = install();
    fake.values.clear();
    fake.applies = 0;

    profileSettings().graphicsQuality = 1;
    profile->applyGraphicsQuality();
    profile->applyGraphicsQuality();
    // The second call finds the quality unchanged and sends nothing; going to 0 below is a change
    // and adds the second apply.
    EXPECT_EQ(fake.values, std::vector<std::string>{"lighting=1"});
    EXPECT_EQ(fake.applies, 1);

    profileSettings().graphicsQuality = 0;
    profile->applyGraphicsQuality();
    EXPECT_EQ(fake.values.back(), "lighting=0");
    EXPECT_EQ(fake.applies, 2);
}

TEST_F(ProfileTest, ShadowQualitySetsModeAndStrength)
{
    CountingGraphics fake;
    Profile* profile = install();
    struct Case {
        int32_t quality;
        int32_t mode;
        float strength;
    };
    // Qualities 1 to 3 give mode 1 with growing strength. Both 0 and 7, which lies outside that
    // range, give mode 0.
    const Case cases[] = {{1, 1, 0.2f}, {2, 1, 0.3f}, {3, 1, 0.5f}, {0, 0, 0.5f}, {7, 0, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("quality " + std::to_string(c.quality));
        profileSettings().shadowQuality = c.quality;
        profile->applyShadowQuality();
        EXPECT_EQ(fake.shadowMode, c.mode);
        EXPECT_FLOAT_EQ(fake.shadowStrength, c.strength);
    }
}

TEST_F(ProfileTest, GraphicsOptionsArePerDevicePropertiesAndAppliedOnLoad)
{
    CountingGraphics fake;
    Profile* profile = install();
    selectPlayer("dina");
    setGraphicsOption("bloom", "1");
    EXPECT_EQ(fake.values.back(), "bloom=1");
    profile->save();

    // Changed after the save, so "bloom=1" can come back just from the stored data.
    setGraphicsOption("bloom", "0");
    fake.values.clear();
    profile->load();
    EXPECT_EQ(profileSettings().graphicsOptions["bloom"], "1");
    // Loading may send other options as well, hence a search instead of a comparison of the whole
    // list.
    EXPECT_NE(std::find(fake.values.begin(), fake.values.end(), "bloom=1"), fake.values.end());

    // Another device model starts its graphics settings from the defaults.
    deviceCode = 43;
    // Made after the device code changed, so its graphics settings are looked up under that code;
    // "dina" is still selected but has nothing stored for it.
    auto* other = new Profile();
    setCurrentPlayer(other);
    EXPECT_EQ(profileSettings().graphicsOptions["bloom"], "");
}

TEST_F(ProfileTest, TutorialsAreShownOnceAndNotDuringMultiplayerUnlessForced)
{
    EXPECT_FALSE(showTutorialOnce(3, true)) << "no profile";
    Profile* profile = install();
    profile->resetTutorials(5);

    // A running multiplayer game blocks an unforced tutorial and leaves it unseen. Forcing gets
    // past the game but not past the seen flag, as the second forced call shows.
    network.inGame = true;
    EXPECT_FALSE(showTutorialOnce(3, false));
    EXPECT_FALSE(isTutorialSeen(3));
    EXPECT_TRUE(showTutorialOnce(3, true));
    EXPECT_TRUE(isTutorialSeen(3));
    EXPECT_FALSE(showTutorialOnce(3, true));

    network.inGame = false;
    EXPECT_TRUE(showTutorialOnce(4, false));
    // markTutorialSeen touches only declared tutorials.
    markTutorialSeen(9);
    EXPECT_FALSE(isTutorialSeen(9));
    markTutorialSeen(1);
    EXPECT_TRUE(isTutorialSeen(1));
}

TEST_F(ProfileTest, TutorialFlagsTravelWithTheProfile)
{
    Profile* profile = install();
    // Declared before the player is selected, so the flags are part of what is saved and loaded.
    profile->resetTutorialRange(10, 13);
    selectPlayer("erin");
    markTutorialSeen(11);
    saveCurrentPlayer();

    // Clears the flag in memory alone; the load then has to bring it back from the store.
    profile->resetTutorial(11);
    EXPECT_FALSE(isTutorialSeen(11));
    profile->load();
    EXPECT_TRUE(isTutorialSeen(11));
    EXPECT_FALSE(isTutorialSeen(12));
}

TEST_F(ProfileTest, DeletingPlayers)
{
    install();
    selectPlayer("fay");
    selectPlayer("gus");
    ASSERT_TRUE(listed("fay"));

    // Not selected, not the last player: its data and its name go.
    deletePlayer("fay");
    EXPECT_FALSE(listed("fay"));
    EXPECT_TRUE(getDataKeys("Velmar.Player.fay").empty());
    EXPECT_EQ(getCurrentPlayerName(), "gus");
    EXPECT_EQ(getDataString("lastPlayer", "Velmar.Player"), "gus");

    // The selected one, named by "lastPlayer".
    deletePlayer("gus");
    EXPECT_EQ(getCurrentPlayerName(), "");
    EXPECT_FALSE(hasData("lastPlayer", "Velmar.Player"));
    EXPECT_TRUE(getDataKeys("Velmar.Player.gus").empty());

    // The next start begins without a selection.
    install();
    EXPECT_EQ(getCurrentPlayerName(), "");
}

TEST_F(ProfileTest, ANewProfileReadsTheSelectedPlayerAgain)
{
    install();
    selectPlayer("hal");
    profileSettings().musicVolume = 0.4f;
    saveCurrentPlayer();

    Profile* replacement = new Profile();
    // The constructor already puts the shared settings back to their defaults; the stored 0.4
    // returns when the profile becomes the current player and loads.
    EXPECT_FLOAT_EQ(profileSettings().musicVolume, 1.0f) << "declared with its default";
    setCurrentPlayer(replacement);
    EXPECT_EQ(getCurrentPlayer(), replacement);
    EXPECT_EQ(getCurrentPlayerName(), "hal");
    EXPECT_FLOAT_EQ(profileSettings().musicVolume, 0.4f);
    EXPECT_EQ(replacement->getStringProperty("name"), "hal");
}

TEST_F(ProfileTest, AddingAnExistingActionUpdatesItWithoutDeclaringAgain)
{
    Profile* profile = install();
    BindingListener listener;

    InputAction* first = profile->addInputAction("Jump", 5, 2, 1, 0, 0);
    EXPECT_EQ(listener.events, 0);
    // Same name, so the existing action takes the new values and the change is announced. The
    // first call added an action and announced nothing.
    InputAction* again = profile->addInputAction("Jump", 9, 4, 0, 1, 1);
    EXPECT_EQ(again, first);
    EXPECT_EQ(first->key, 9);
    EXPECT_EQ(first->gamepadButton, 4);
    EXPECT_EQ(first->flag2, 1);
    EXPECT_EQ(listener.events, 1);
    EXPECT_EQ(std::count(inputActionNames().begin(), inputActionNames().end(), "Jump"), 1);

    // The properties keep their first defaults: a reset goes back to key 5.
    profile->load();
    EXPECT_EQ(first->key, 5);
    EXPECT_EQ(first->gamepadButton, 2);

    // Setting an unknown action neither creates it nor raises the event.
    profile->setInputAction("Nothing", 1, 1, 1, 1, 1);
    EXPECT_EQ(listener.events, 1);
    EXPECT_FALSE(hasInputAction("Nothing"));
    notifyInputMappingChanged();
    EXPECT_EQ(listener.events, 2);
}

TEST_F(ProfileTest, DestroyingAProfileLeavesOtherBindingListeners)
{
    install();
    BindingListener listener;
    // The first profile is destroyed here. It must take away its own listeners and not the whole
    // event's, or the count below would be 0.
    setCurrentPlayer(new Profile());
    notifyInputMappingChanged();
    EXPECT_EQ(listener.events, 1);
}

TEST_F(ProfileTest, DirectionalKeysArePersistentBindings)
{
    Profile* profile = install();
    profile->addInputAction("Move", -1, -1, 0, 0, 0);
    profile->setDirectionalInput("Move", 27, 23, 5, 8);
    profile->setDirectionalInput("Unknown", 1, 2, 3, 4);
    EXPECT_FALSE(hasInputAction("Unknown"));
    InputAction& move = getInputAction("Move");
    EXPECT_EQ(move.hasDirectional, 1);

    selectPlayer("ivy");
    // Index 2 held 5. The 40 is saved, then overwritten with 5, so finding 40 again after the load
    // proves it was stored.
    move.directionalKeys[2] = 40;
    saveCurrentPlayer();
    move.directionalKeys[2] = 5;
    profile->load();
    EXPECT_EQ(move.directionalKeys[0], 27);
    EXPECT_EQ(move.directionalKeys[2], 40);
}

TEST_F(ProfileTest, ProfilesKeepTheirSettingsApart)
{
    Profile* profile = install();
    profile->addInputAction("Fire", 10, -1, 1, 0, 0);
    InputAction& fire = getInputAction("Fire");

    selectPlayer("jo");
    profileSettings().soundVolume = 0.2f;
    fire.key = 7;
    saveCurrentPlayer();

    selectPlayer("kim");
    EXPECT_FLOAT_EQ(profileSettings().soundVolume, 1.0f) << "a new player starts from the defaults";
    // The action object is shared between the players; a new one gets the key it was added with,
    // 10, not the 7 of "jo".
    EXPECT_EQ(fire.key, 10);
    profileSettings().soundVolume = 0.8f;
    fire.key = 9;
    saveCurrentPlayer();

    selectPlayer("jo");
    EXPECT_FLOAT_EQ(profileSettings().soundVolume, 0.2f);
    EXPECT_EQ(fire.key, 7);
    selectPlayer("kim");
    EXPECT_FLOAT_EQ(profileSettings().soundVolume, 0.8f);
    EXPECT_EQ(fire.key, 9);

    // The guest gets the defaults and writes nothing.
    log.writes.clear();
    selectPlayer(std::string());
    EXPECT_FLOAT_EQ(profileSettings().soundVolume, 1.0f);
    profileSettings().soundVolume = 0.5f;
    saveCurrentPlayer();
    EXPECT_TRUE(getDataKeys("Velmar.EmptyPlayer").empty());
    EXPECT_FLOAT_EQ(getDataFloat("soundVolume", "Velmar.Player.kim"), 0.0f) << "settings live inside \"data\"";
}

TEST_F(ProfileTest, NamesThatWouldAliasOtherKeysAreRefused)
{
    install();
    selectPlayer("lee");
    const std::string longest(64, 'n');
    // The length is given for the name with an embedded zero, as the constructor would otherwise
    // stop there and leave plain "nul". The last one is 65 characters, one over the longest
    // accepted name of 64.
    const std::string refused[] = {"allNames", "a.b", "a::b", "tab\there", "line\n", std::string("nul\0x", 5),
                                   "del\x7f", longest + "n"};
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(selectPlayer(name));
        EXPECT_EQ(getCurrentPlayerName(), "lee");
        // A refusal must leave the stored name alone too, or the next start would look for the
        // wrong player.
        EXPECT_EQ(getDataString("lastPlayer", "Velmar.Player"), "lee");
    }
    EXPECT_EQ(listPlayers(), std::vector<std::string>{"lee"});

    // Deleting by such a name (or the empty one) touches nothing either.
    deletePlayer("allNames");
    deletePlayer(std::string());
    EXPECT_EQ(listPlayers(), std::vector<std::string>{"lee"});
    EXPECT_FALSE(stored("lee", "data").empty());

    EXPECT_TRUE(selectPlayer(longest));
    // A letter outside ASCII, a space, an apostrophe and a hyphen are accepted, so names are not
    // limited to plain letters and digits.
    EXPECT_TRUE(selectPlayer("Zoë O'Neil-2"));
}

TEST_F(ProfileTest, SavingUploadsWhenAutomaticSyncIsOn)
{
    install();
    selectPlayer("max");
    // Selecting a new player saves as well, so uploads are compared with this count instead of 0.
    const int before = cloud.uploads;
    saveCurrentPlayer();
    EXPECT_EQ(cloud.uploads, before);

    profileSettings().iCloudAutomatic = 1;
    saveCurrentPlayer();
    EXPECT_EQ(cloud.uploads, before + 1);
    // The setting stays on; the missing support alone stops the upload.
    cloud.cloudSupported = false;
    saveCurrentPlayer();
    EXPECT_EQ(cloud.uploads, before + 1);

    // Loading hands the setting to both directions.
    cloud.autoUploads.clear();
    cloud.autoDownloads.clear();
    getCurrentPlayer()->load();
    EXPECT_EQ(cloud.autoUploads, std::vector<bool>{true});
    EXPECT_EQ(cloud.autoDownloads, std::vector<bool>{true});
}

TEST_F(ProfileTest, CloudDownloadReloadsTheLastPlayer)
{
    install();
    selectPlayer("ned");
    profileSettings().musicVolume = 0.3f;
    saveCurrentPlayer();

    // As a download would: the stored data changes under the profile.
    profileSettings().musicVolume = 0.9f;
    // The event makes the profile read the store again, which drops the unsaved 0.9.
    cloud.dispatchEvent(ICloud::kDownloadAppliedEvent);
    EXPECT_EQ(getCurrentPlayerName(), "ned");
    EXPECT_FLOAT_EQ(profileSettings().musicVolume, 0.3f);

    // A destroyed profile hears nothing more.
    setCurrentPlayer(nullptr);
    // With no profile left to reload, the same event must leave this value as it is.
    profileSettings().musicVolume = 0.9f;
    cloud.dispatchEvent(ICloud::kDownloadAppliedEvent);
    EXPECT_FLOAT_EQ(profileSettings().musicVolume, 0.9f);
}

TEST_F(ProfileTest, PlayerSectionNames)
{
    // An empty name means the selected player, and the guest section when there is none; hence the
    // other answer once "pia" is selected.
    EXPECT_EQ(playerSectionName(""), "Velmar.EmptyPlayer");
    EXPECT_EQ(playerSectionName("ola"), "Velmar.Player.ola");
    install();
    selectPlayer("pia");
    EXPECT_EQ(playerSectionName(""), "Velmar.Player.pia");
    selectPlayerSection();
    EXPECT_EQ(getDataScope(), "Velmar.Player.pia");
}
