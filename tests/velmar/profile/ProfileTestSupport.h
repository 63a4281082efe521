/*
 * Replaces the analytics, cloud and game network services with in-memory recorders and runs
 * profile tests on a freshly reset data store. Code under test reaches the recorders through
 * global service pointers, which the fixture swaps during set-up and swaps back during tear-down.
 * A test sets the public flags to choose what a service answers, runs profile code, then reads the
 * vectors and counters to see what was asked for. Global profile state is cleared both before and
 * after a test.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../io/DataStoreTestSupport.h"
#include "velmar/engine/core/AppIdentity.h"
#include "velmar/profile/InputActions.h"
#include "velmar/profile/Profile.h"
#include "velmar/services/Device.h"
#include "velmar/services/IAnalytics.h"
#include "velmar/services/ICloud.h"
#include "velmar/services/IGameNetwork.h"

class RecordingAnalytics : public IAnalytics {
public:
    void logEvent(const std::string& eventName) override { events.push_back(eventName); }
    void logEventWithParameters(const std::string& eventName, const std::string& key1, const std::string& value1,
                                const std::string& key2, const std::string&, const std::string&,
                                const std::string&, const std::string&, const std::string&, const std::string&,
                                const std::string&, const std::string&, const std::string&) override
    {
        // Only the first pair is written out; later ones shrink to a marker. An event "buy" with
        // "item" and "hat" gives "buy item=hat", or "buy item=hat and more" once key2 is filled.
        events.push_back(eventName + " " + key1 + "=" + value1 + (key2.empty() ? "" : " and more"));
    }
    std::vector<std::string> events;
};

class RecordingCloud : public ICloud {
public:
    bool isSupported() const override { return cloudSupported; }
    bool upload() override
    {
        ++uploads;
        return true;
    }
    void setAutoUpload(bool flag) override { autoUploads.push_back(flag); }
    void setAutoDownload(bool flag) override { autoDownloads.push_back(flag); }
    bool cloudSupported = true;
    int uploads = 0;
    std::vector<bool> autoUploads;
    std::vector<bool> autoDownloads;
};

class ScriptedNetwork : public IGameNetwork {
public:
    bool isInGame() override { return inGame; }
    bool isSupported() override { return networkSupported; }
    // Asking about any login succeeds whatever the flag says, so setting localLogin to false only
    // shows in callers that pass false.
    bool isLoggedIn(bool anyLogin) override { return anyLogin ? true : localLogin; }
    void reportAchievement(const std::string& id, float percent) override
    {
        reports.emplace_back(id, percent);
    }
    bool inGame = false;
    bool networkSupported = true;
    bool localLogin = true;
    std::vector<std::pair<std::string, float>> reports;
};

// A data store in memory with saves on, the services replaced by recorders,
// and no profile installed; everything is put back afterwards.
class ProfileFixture : public testing::Test {
protected:
    void SetUp() override
    {
        tearDownProfiles();
        resetDataStore();
        io = new FakeDataIO(log);
        setDataManagerIO(io);
        dispatchGlobalEvent(1);
        // Drops whatever the set-up itself wrote, so a test sees only the writes it caused.
        log.writes.clear();

        previousAnalytics = currentAnalytics;
        previousCloud = currentCloud;
        previousNetwork = currentGameNetwork;
        currentAnalytics = &analytics;
        currentCloud = &cloud;
        currentGameNetwork = &network;
        deviceCode = 42;
        deviceIdentifier = "device-7";
        applicationVersion = "3.1";
    }

    void TearDown() override
    {
        // The profile goes first, while the global pointers still lead to the recorders. Those are
        // members of the fixture and die with it, so the earlier pointers must be back before it
        // is destroyed.
        tearDownProfiles();
        currentAnalytics = previousAnalytics;
        currentCloud = previousCloud;
        currentGameNetwork = previousNetwork;
        resetDataStore();
    }

    // Deselects the player and destroys the profile before the registries
    // its properties were bound into are emptied.
    static void tearDownProfiles()
    {
        selectPlayer(std::string());
        setCurrentPlayer(nullptr);
        inputActions().clear();
        inputActionNames().clear();
        profileSettings().tutorials.clear();
        profileSettings().lastAppliedGraphicsQuality = -1;
        clockJumpDetected = 0;
    }

    // Reads from the player's own section whatever section is current: player "ann" is looked up
    // in "Velmar.Player.ann".
    static std::string stored(const std::string& player, const std::string& key)
    {
        return getDataString(key, "Velmar.Player." + player);
    }

    FakeDataLog log;
    FakeDataIO* io = nullptr;
    RecordingAnalytics analytics;
    RecordingCloud cloud;
    ScriptedNetwork network;

private:
    IAnalytics* previousAnalytics = nullptr;
    ICloud* previousCloud = nullptr;
    IGameNetwork* previousNetwork = nullptr;
};
