// The sharing protocol's requests as they really go out: through the HTTP
// plug-in to a fake of the sharing server (a real HTTP server on 127.0.0.1)
// that checks each request's path, form and signature and answers it.
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../velmar/io/DataStoreTestSupport.h"
#include "game/progress/SharedGameRecord.h"
#include "game/windows/GameOverWindow.h"
#include "game/world/GameSession.h"
#include "game/world/LoadGame.h"
#include "game/world/SavedGame.h"
#include "tests/game/world/GameSessionTestFixture.h"
#include "tests/game/world/SavedGameFixtures.h"
#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/Files.h"
#include "velmar/platform/ios/IOSPluginNetworking.h"
#include "game/progress/PlayerProgress.h"
#include "tests/game/windows/UiFramesSupport.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrency.h"
#include "velmar/profile/Profile.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/services/Device.h"
#include "velmar/services/INetworking.h"
#include "velmar/services/ServiceSettings.h"

namespace {

// One request as the fake server read it.
struct Heard {
    std::string method;
    std::string path;
    std::string action;
    std::map<std::string, std::string> form;
    std::map<std::string, std::string> files;
    bool signatureGood = false;
};

// The sharing server's part that the client talks to: POST
// /cindervale/client/<action> (and put/<token>), images under
// /cindervale/images/. Each action answers what the test set for it.
class FakeSharingServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::string type = "application/json";
    };

    FakeSharingServer()
    {
        auto serve = [this](const httplib::Request& request, httplib::Response& response) {
            Heard heard;
            heard.method = request.method;
            heard.path = request.path;
            const std::string client = "/cindervale/client/";
            heard.action = request.path.rfind(client, 0) == 0 ? request.path.substr(client.size()) : request.path;
            if (heard.action.rfind("put/", 0) == 0)
                heard.action = "put";
            for (const auto& [name, value] : request.params)
                heard.form[name] = value;
            for (const auto& [name, part] : request.files) {
                if (part.filename.empty())
                    heard.form[name] = part.content;
                else
                    heard.files[name] = part.content;
            }
            std::map<std::string, std::string> signedPart = heard.form;
            const auto given = signedPart.find(RequestSignature::kParameterName);
            if (given != signedPart.end()) {
                const std::string signature = given->second;
                signedPart.erase(given);
                heard.signatureGood = signature == RequestSignature::sign(signedPart);
            }
            Reply reply;
            {
                std::lock_guard<std::mutex> hold(mutex);
                heardRequests.push_back(heard);
                const auto found = replies.find(heard.action);
                if (found != replies.end())
                    reply = found->second;
                else
                    reply = {200, R"({"success":0,"message":"Unknown action."})"};
            }
            response.status = reply.status;
            response.set_content(reply.body, reply.type);
        };
        server.Post(R"(/cindervale/.*)", serve);
        server.Get(R"(/cindervale/images/.*)", serve);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FakeSharingServer()
    {
        server.stop();
        thread.join();
    }

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
    void answer(const std::string& action, Reply reply)
    {
        std::lock_guard<std::mutex> hold(mutex);
        replies[action] = std::move(reply);
    }
    std::vector<Heard> heard()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return heardRequests;
    }

private:
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::map<std::string, Reply> replies;
    std::vector<Heard> heardRequests;
};

class AlertRecorder : public TopLayer {
public:
    AlertWindow* showAlert(const std::string& text, bool, int32_t) override
    {
        alerts.push_back(text);
        return nullptr;
    }
    std::vector<std::string> alerts;
};

// The real plug-in, ticked as the engine's two threads would.
struct LivePlugin {
    LivePlugin()
    {
        plugin = new IOSPluginNetworking();
        setNetworking(plugin);
    }
    ~LivePlugin()
    {
        setNetworking(nullptr);
        delete plugin;
        flushReleasedObjects();
    }
    void tick()
    {
        dispatchGlobalEvent(11);
        flushReleasedObjects();
        dispatchGlobalEvent(8);
    }
    // Ticks a millisecond apart until done or ten seconds pass.
    bool tickUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    bool idle() const { return plugin->requests.empty(); }

    IOSPluginNetworking* plugin = nullptr;
};

// ---- the game session's download of the fortress chosen for a network game ----

class SharingDownloadTest : public GameSessionTest {
protected:
    void SetUp() override
    {
        GameSessionTest::SetUp();
        setDataManagerIO(new FakeDataIO(log));
        clearAllData();
        clearServiceSettingOverrides();
        resetCurrentPlayer();
        selectPlayer("player");
        previousDocuments = documentsDirectory;
        documentsDirectory = documents.path;
        previousTop = topLayer;
        topLayer = &alerts;
        currentSaveId.clear();
        pendingMapKey.clear();
        playedSharedFortressKey.clear();
        setServiceSettingOverride("contentServer", server.origin() + "/");
    }
    void TearDown() override
    {
        freeLoadedGame();
        topLayer = previousTop;
        currentSaveId.clear();
        pendingMapKey.clear();
        playedSharedFortressKey.clear();
        clearServiceSettingOverrides();
        selectPlayer(std::string());
        documentsDirectory = previousDocuments;
        clearAllData();
        resetDataManagerIO();
        GameSessionTest::TearDown();
    }

    FakeDataLog log;
    TemporaryDirectory documents;
    std::string previousDocuments;
    AlertRecorder alerts;
    TopLayer* previousTop = nullptr;
    FakeSharingServer server;
};

TEST_F(SharingDownloadTest, TheChosenFortressArrivesAsTheTemporaryGameAndLoads)
{
    const savedgamefixture::Bytes file = savedgamefixture::header(savedgamefixture::WorldSpec{}, 0);
    server.answer("download", {200, std::string(file.begin(), file.end()), "application/octet-stream"});
    LivePlugin live;
    pendingMapKey = "81";
    pendingMapName = "Keep";
    loadSavedGame("");
    ASSERT_TRUE(live.tickUntil([&] { return live.idle() && !server.heard().empty(); }));

    const std::vector<Heard> heard = server.heard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].method, "POST");
    EXPECT_EQ(heard[0].path, "/cindervale/client/download");
    EXPECT_TRUE(heard[0].signatureGood);
    EXPECT_EQ(heard[0].form.size(), 2u) << "the key and the signature";
    EXPECT_EQ(heard[0].form.at("key"), "81");

    int count = 0;
    unsigned char* saved = readDocument(kDownloadedGameFile, count);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(savedgamefixture::Bytes(saved, saved + count), file);
    delete[] saved;
    EXPECT_EQ(currentSaveId, "Temp");
    EXPECT_NE(loadedGameBuffer, nullptr);
    EXPECT_EQ(getSavedGameName("Temp"), "Keep");
    EXPECT_EQ(playedSharedFortressKey, "81");
    EXPECT_TRUE(alerts.alerts.empty());
}

// The server refuses an unknown key with 404 and its refusal text: that text
// must not become the fortress's file.
TEST_F(SharingDownloadTest, ARefusedDownloadAlertsAndLoadsNothing)
{
    server.answer("download", {404, R"({"success":0,"message":"No game has that key."})"});
    LivePlugin live;
    pendingMapKey = "999";
    loadSavedGame("");
    ASSERT_TRUE(live.tickUntil([&] { return live.idle() && !alerts.alerts.empty(); }));
    EXPECT_EQ(alerts.alerts, std::vector<std::string>{"There was an error downloading the base chosen for this game."});
    EXPECT_FALSE(hasSavedGame("Temp"));
    EXPECT_EQ(loadedGameBuffer, nullptr);
    EXPECT_TRUE(playedSharedFortressKey.empty());
}

// ---- the game-over window's "get" and "rate" ----

class SharingGameOverTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        registerUiFrames();
        screenMetrics.screenWidth = 480.0f;
        screenMetrics.screenHeight = 320.0f;
        setGameNetwork(nullptr);
        registerCurrency("gold", "Gold", "", "ui_icon_gold", 0, -1);
        setDataManagerIO(new FakeDataIO(log));
        clearAllData();
        clearServiceSettingOverrides();
        gameState = GameStateRecord{};
        gameState.gameMode = GameModeSurvival;
        playedSharedFortressKey.clear();
        setServiceSettingOverride("contentServer", server.origin());
        previousDevice = deviceIdentifier;
        deviceIdentifier = "device-A";
    }
    void TearDown() override
    {
        deviceIdentifier = previousDevice;
        playedSharedFortressKey.clear();
        gameState = GameStateRecord{};
        clearServiceSettingOverrides();
        cancelAllScheduledCalls(nullptr);
        Window::classDispatcher.removeAllEventListeners();
        UITest::TearDown();
        clearCurrencies();
        flushReleasedObjects();
        clearAllData();
        resetDataManagerIO();
    }

    FakeDataLog log;
    std::string previousDevice;
    FakeSharingServer server;
};

TEST_F(SharingGameOverTest, APlayedFortressIsAskedForAndRatedWithThisDevice)
{
    server.answer("get", {200, R"({"success":1,"pageSize":20,"games":[{"version":6,"mode":0,"key":81,"name":"Keep",)"
                               R"("upRatings":3,"ratings":8,"downloads":12,"deviceId":""}]})"});
    server.answer("rate", {200, R"({"success":1})"});
    LivePlugin live;
    playedSharedFortressKey = "81";
    auto* window = new GameOverWindow();
    screen->addWindow(window);
    window->show(false, -1);
    ASSERT_TRUE(live.tickUntil([&] { return live.idle() && window->getAction().empty(); }));
    EXPECT_EQ(window->sharedFortress.sharingKey, "81");
    EXPECT_EQ(window->sharedFortress.ratings, 8);
    EXPECT_EQ(window->sharedFortress.ratingPercent, 37);

    window->getThumbDown()->dispatchEvent(kButtonClick);
    EXPECT_FALSE(window->getThumbUp()->isEnabled()) << "one rating only";
    ASSERT_TRUE(live.tickUntil([&] { return live.idle() && server.heard().size() >= 2; }));

    const std::vector<Heard> heard = server.heard();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].path, "/cindervale/client/get");
    EXPECT_TRUE(heard[0].signatureGood);
    EXPECT_EQ(heard[0].form.at("key"), "81");
    EXPECT_EQ(heard[1].path, "/cindervale/client/rate");
    EXPECT_TRUE(heard[1].signatureGood);
    std::map<std::string, std::string> form = heard[1].form;
    form.erase(RequestSignature::kParameterName);
    EXPECT_EQ(form, (std::map<std::string, std::string>{
                        {"deviceId", "device-A"}, {"key", "81"}, {"rating", "0"}, {"ratings", "8"}}));
    screen->removeChild(window);
    window->release(0);
    flushReleasedObjects();
}

}  // namespace
