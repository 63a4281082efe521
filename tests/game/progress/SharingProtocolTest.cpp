// The sharing protocol's requests as they really go out: through the HTTP
// plug-in to a fake of the sharing server (a real HTTP server on 127.0.0.1)
// that checks each request's path, form and signature and answers it.
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../velmar/io/DataStoreTestSupport.h"
#include "game/progress/ServerWindow.h"
#include "game/progress/SharedGameRecord.h"
#include "game/windows/GameOverWindow.h"
#include "game/world/GameSession.h"
#include "game/world/LoadGame.h"
#include "game/world/SavedGame.h"
#include "tests/game/world/GameSessionTestFixture.h"
#include "tests/game/world/SavedGameFixtures.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/velmar/engine/ui/UITestSupport.h"
#include "tests/velmar/platform/ios/net/EngineFrames.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/ListLabelButton.h"
#include "velmar/io/images/PngCodec.h"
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
    // The part of the path after the client prefix, and the key under which a test sets the reply.
    std::string action;
    std::map<std::string, std::string> form;
    std::map<std::string, std::string> files;
    // Stays false for a request that carries no signature at all, so a missing one fails a test
    // just as a wrong one does.
    bool signatureGood = false;
};

// The sharing server's part that the client talks to: POST
// /cindervale/client/<action> (and put/<token>), images under
// /cindervale/images/. Each action answers what the test set for it.
class FakeSharingServer {
public:
    // What one action answers. The defaults describe a successful JSON reply, so most tests give
    // just a status and a body, and downloads and pictures also name their type.
    struct Reply {
        int status = 200;
        std::string body;
        std::string type = "application/json";
    };

    FakeSharingServer()
    {
        // Runs on the HTTP server's threads while the test's thread ticks the plug-in, so
        // everything it shares with the test is guarded by the mutex.
        auto serve = [this](const httplib::Request& request, httplib::Response& response) {
            Heard heard;
            heard.method = request.method;
            heard.path = request.path;
            const std::string client = "/cindervale/client/";
            const std::string root = "/cindervale/";
            // rfind with position 0 is a test for the prefix. "/cindervale/client/get" becomes
            // "get", while an image's path loses only the shorter root and becomes
            // "images/i61.png".
            heard.action = request.path.substr(request.path.rfind(client, 0) == 0 ? client.size() : root.size());
            // The upload token differs from one address to the next, so each put is answered under
            // the one name "put"; heard.path still has the token.
            if (heard.action.rfind("put/", 0) == 0)
                heard.action = "put";
            for (const auto& [name, value] : request.params)
                heard.form[name] = value;
            // In a multipart request the parts without a file name are ordinary form fields and
            // join the form that is signed. Parts with a file name are kept apart, so the
            // signature check below doesn't cover their bytes.
            for (const auto& [name, part] : request.files) {
                if (part.filename.empty())
                    heard.form[name] = part.content;
                else
                    heard.files[name] = part.content;
            }
            // Works on a copy, so that the recorded form still holds the signature. It has to come
            // out before the signature is computed again, because it can't be part of what it
            // signs.
            std::map<std::string, std::string> signedPart = heard.form;
            const auto given = signedPart.find(RequestSignature::kParameterName);
            if (given != signedPart.end()) {
                const std::string signature = given->second;
                signedPart.erase(given);
                heard.signatureGood = signature == RequestSignature::sign(signedPart);
            }
            Reply reply;
            {
                // Logging the request and picking its reply happen under one lock. The reply is
                // copied out, so the response is built without holding it.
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
        // Both routes are registered before the server starts and share one handler, so image
        // requests are logged and checked for a signature in the same way as the client's actions.
        http.server.Post(R"(/cindervale/.*)", serve);
        http.server.Get(R"(/cindervale/images/.*)", serve);
        http.start();
    }

    std::string origin() const { return http.origin(); }
    // The reply stays in force for every later request of that action until it is set again. A
    // test that wants a different second page replaces it before it triggers the request.
    void answer(const std::string& action, Reply reply)
    {
        std::lock_guard<std::mutex> hold(mutex);
        replies[action] = std::move(reply);
    }
    // Returns a copy taken under the lock, so a test can index it while further requests may still
    // arrive.
    std::vector<Heard> heard()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return heardRequests;
    }

private:
    std::mutex mutex;
    std::map<std::string, Reply> replies;
    std::vector<Heard> heardRequests;
    // Declared last and therefore destroyed first, before the mutex, the replies and the log that
    // its handler uses.
    LoopbackHttpServer http;
};

// Stands in for the layer that shows alerts and questions. It records the texts and opens nothing,
// so both methods return null. The callback of the latest question is kept, and a test answers yes
// by calling it.
class AlertsAndConfirms : public TopLayer {
public:
    AlertWindow* showAlert(const std::string& text, bool, int32_t) override
    {
        alerts.push_back(text);
        return nullptr;
    }
    ConfirmWindow* showConfirm(const std::string& text, const FunctorWrapper& callback, int32_t) override
    {
        confirms.push_back(text);
        confirmed = callback;
        return nullptr;
    }
    std::vector<std::string> alerts;
    std::vector<std::string> confirms;
    FunctorWrapper confirmed;
};

// The real plug-in, ticked as the engine's two threads would.
struct LivePlugin {
    LivePlugin()
    {
        plugin = new IOSPluginNetworking();
        setNetworking(plugin);
    }
    // The global pointer is cleared before the plug-in is deleted, so nothing can reach it through
    // there afterwards. Objects that were released but not yet destroyed are flushed last.
    ~LivePlugin()
    {
        setNetworking(nullptr);
        delete plugin;
        flushReleasedObjects();
    }
    void tick() { tickNetworkingFrame(); }
    bool tickUntil(const std::function<bool()>& done) { return tickNetworkingUntil(done); }
    // Also true before the first request has been made. A wait therefore needs a second condition,
    // such as a count of heard requests or an alert, or it could end at once.
    bool idle() const { return plugin->requests.empty(); }

    IOSPluginNetworking* plugin = nullptr;
};

// A run's own data store, documents folder, player, alert layer, device and
// sharing server, put back when it goes.
struct SharingScratch {
    // The fake store is installed first, so that clearing the data empties the fake and not a real
    // store. Each global is saved just before it is replaced, for the destructor to put back.
    explicit SharingScratch(const std::string& contentServer)
    {
        setDataManagerIO(new FakeDataIO(log));
        clearAllData();
        clearServiceSettingOverrides();
        resetCurrentPlayer();
        selectPlayer("player");
        previousDocuments = documentsDirectory;
        documentsDirectory = documents.path;
        previousTop = topLayer;
        topLayer = &top;
        previousDevice = deviceIdentifier;
        deviceIdentifier = "device-A";
        setServiceSettingOverride("contentServer", contentServer);
    }
    // The data is cleared while the fake store is still installed, and the real one returns last.
    // All of this runs before the members are destroyed, so the log, the documents folder and the
    // alert layer still exist while the globals let go of them.
    ~SharingScratch()
    {
        clearServiceSettingOverrides();
        deviceIdentifier = previousDevice;
        topLayer = previousTop;
        selectPlayer(std::string());
        documentsDirectory = previousDocuments;
        clearAllData();
        resetDataManagerIO();
    }
    // A copy would restore the globals a second time, and topLayer would still point at the first
    // object's member.
    SharingScratch(const SharingScratch&) = delete;
    SharingScratch& operator=(const SharingScratch&) = delete;

    FakeDataLog log;
    TemporaryDirectory documents;
    std::string previousDocuments;
    std::string previousDevice;
    AlertsAndConfirms top;
    TopLayer* previousTop = nullptr;
};

// ---- the game session's download of the fortress chosen for a network game ----

class SharingDownloadTest : public GameSessionTest {
protected:
    void SetUp() override
    {
        GameSessionTest::SetUp();
        // The extra slash at the end checks in passing that the request path doesn't get a doubled
        // one: the test below expects exactly "/cindervale/client/download".
        scratch.emplace(server.origin() + "/");
        currentSaveId.clear();
        pendingMapKey.clear();
        playedSharedFortressKey.clear();
    }
    // The loaded game and the three global keys outlive a test, so they are emptied here. The
    // scratch goes before the base fixture's own teardown, in the reverse order of SetUp.
    void TearDown() override
    {
        freeLoadedGame();
        currentSaveId.clear();
        pendingMapKey.clear();
        playedSharedFortressKey.clear();
        scratch.reset();
        GameSessionTest::TearDown();
    }

    std::vector<std::string>& alerts() { return scratch->top.alerts; }

    FakeSharingServer server;
    // Optional, so that it can be built after the base SetUp and destroyed before the base
    // TearDown; a plain member would live from the fixture's constructor to its destructor.
    std::optional<SharingScratch> scratch;
};

TEST_F(SharingDownloadTest, TheChosenFortressArrivesAsTheTemporaryGameAndLoads)
{
    const savedgamefixture::Bytes file = savedgamefixture::header(savedgamefixture::WorldSpec{}, 0);
    server.answer("download", {200, std::string(file.begin(), file.end()), "application/octet-stream"});
    LivePlugin live;
    pendingMapKey = "81";
    pendingMapName = "Keep";
    // With no id but a pending key, loading first asks the server for that fortress. The call
    // returns before the answer is there, and the ticks below carry it through.
    loadSavedGame("");
    // Both conditions are needed: idle alone holds before anything is sent, and the server hears
    // the request before the plug-in has handled its answer.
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
    // readDocument hands over a new[] array that the caller has to free.
    delete[] saved;
    EXPECT_EQ(currentSaveId, "Temp");
    EXPECT_NE(loadedGameBuffer, nullptr);
    EXPECT_EQ(getSavedGameName("Temp"), "Keep");
    // Remembering the key is what lets the game-over window ask for this fortress and rate it
    // later.
    EXPECT_EQ(playedSharedFortressKey, "81");
    EXPECT_TRUE(alerts().empty());
}

// The server refuses an unknown key with 404 and its refusal text: that text
// must not become the fortress's file. Without a content server's host the
// request fails too, rather than waiting.
TEST_F(SharingDownloadTest, ARefusedDownloadAlertsAndLoadsNothing)
{
    server.answer("download", {404, R"({"success":0,"message":"No game has that key."})"});
    for (const bool hostless : {false, true}) {
        SCOPED_TRACE(hostless ? "no host" : "404");
        if (hostless)
            setServiceSettingOverride("contentServer", "");
        // The wait below ends on an alert, so one left from the first round would end the second
        // round too early.
        alerts().clear();
        LivePlugin live;
        pendingMapKey = "999";
        loadSavedGame("");
        // Waits for the alert and not for a heard request, because the round without a host never
        // reaches the server.
        ASSERT_TRUE(live.tickUntil([&] { return live.idle() && !alerts().empty(); }));
        EXPECT_EQ(alerts(),
                  std::vector<std::string>{"There was an error downloading the base chosen for this game."});
        EXPECT_FALSE(hasSavedGame("Temp"));
        EXPECT_FALSE(documentExists(kDownloadedGameFile));
        EXPECT_EQ(loadedGameBuffer, nullptr);
        EXPECT_TRUE(playedSharedFortressKey.empty());
        // The pending key is used up by a failure as well as by a success.
        EXPECT_TRUE(pendingMapKey.empty());
    }
    // Just the 404 round reached the server; the round without a host added nothing to its log.
    EXPECT_EQ(server.heard().size(), 1u);
}

// ---- the sharing window's and the game-over window's requests ----

// The record of a listing as the server writes it.
std::string record(int key, const std::string& name, const std::string& device = "")
{
    // Each record has 1 up-rating of 2 and an empty image address, and its data and image keys
    // follow from its number: 11 gives "d11" and "i11". The device decides whose upload it is, and
    // the default names none.
    return R"({"version":6,"mode":0,"date":1766900000,"name":")" + name +
           R"(","description":"","author":"Ann","level":3,"terrainMapType":6,"blockCount":4096,"upRatings":1,)"
           R"("ratings":2,"downloads":5,"key":)" +
           std::to_string(key) + R"(,"dataKey":"d)" + std::to_string(key) + R"(","imageKey":"i)" + std::to_string(key) +
           R"(","imageURL":"","deviceId":")" + device + R"("})";
}

std::string pngBytes(uint8_t shade)
{
    // 4 by 4 pixels of 4 bytes each, all with the same value, alpha included. Different shades
    // give the tests different files to compare.
    std::vector<uint8_t> rgba(4 * 4 * 4, shade);
    std::vector<uint8_t> png;
    EXPECT_TRUE(encodePngRgba(rgba.data(), 4, 4, png));
    return std::string(png.begin(), png.end());
}

// The form of a request without its signature.
std::map<std::string, std::string> unsignedForm(const Heard& heard)
{
    std::map<std::string, std::string> form = heard.form;
    // The signature is judged by signatureGood. With it removed, a test can compare the whole
    // form, which also catches a field that shouldn't have been sent.
    form.erase(RequestSignature::kParameterName);
    return form;
}

class SharingWindowsTest : public UITest {
protected:
    // The rated keys belong to the class and not to one window, so those of an earlier test would
    // still count here; they are cleared before and after each test.
    void SetUp() override
    {
        UITest::SetUp();
        registerUiFrames();
        screenMetrics.screenWidth = 480.0f;
        screenMetrics.screenHeight = 320.0f;
        setGameNetwork(nullptr);
        scratch.emplace(server.origin());
        gameState = GameStateRecord{};
        gameState.gameMode = GameModeSurvival;
        ServerWindow::ratedKeys().clear();
    }
    // The window goes first, while the alert layer, the player and the settings of the scratch are
    // still in place. Scheduled calls and class-wide listeners are then dropped so that none fires
    // in a later test, and the scratch is put back last.
    void TearDown() override
    {
        if (window != nullptr) {
            screen->removeChild(window);
            window->release(0);
            flushReleasedObjects();
        }
        ServerWindow::ratedKeys().clear();
        gameState = GameStateRecord{};
        cancelAllScheduledCalls(nullptr);
        Window::classDispatcher.removeAllEventListeners();
        UITest::TearDown();
        scratch.reset();
    }

    // Opens the window on its Download tab, which asks for the first page.
    void open()
    {
        window = new ServerWindow(ServerWindow::kModeBrowse);
        screen->addWindow(window);
        window->show(false, -1);
    }
    // Until the window's request is over and the server heard count requests.
    void settle(size_t count)
    {
        // The count covers the whole test and not just the last step: after a first listing, the
        // next request is waited for with 2. A failed ASSERT leaves this helper only, so the test
        // itself goes on.
        ASSERT_TRUE(live.tickUntil([&] { return live.idle() && window->getAction().empty() && server.heard().size() >= count; }))
            << "the window still waits for \"" << window->getAction() << "\"";
        frames(1);
    }
    Heard lastHeard()
    {
        const std::vector<Heard> heard = server.heard();
        // An empty record when nothing was heard, since back() on an empty vector is undefined;
        // the test then fails on its comparisons and doesn't crash.
        return heard.empty() ? Heard{} : heard.back();
    }
    // Sends the click event straight to the target, with no touch or position involved, so it
    // doesn't matter where the row or button is on the screen.
    void click(DisplayObject* target) { target->dispatchEvent(kButtonClick); }
    // A saved game of this player with its picture, as the game saves them.
    void saveLocalGame(const std::string& id, const std::string& name)
    {
        // A saved game is three things that share its id: the metadata, "game<id>.dat" with the
        // world and "game<id>.png" with the picture. An upload takes its form fields from the
        // first and its two files from the others.
        SavedGameInfo info = newSavedGameInfo();
        info.id = id;
        info.version = 6;
        info.mode = GameModeSurvival;
        info.name = name;
        info.description = "Walls & a moat";
        info.author = "Ann";
        info.level = 7;
        info.terrainMapType = 6;
        info.blockCount = 4096;
        writeGameMetadata(info);
        const savedgamefixture::Bytes file = savedgamefixture::header(savedgamefixture::WorldSpec{}, 0);
        ASSERT_TRUE(writeDocument("game" + id + ".dat", file.data(), static_cast<int>(file.size()), false));
        const std::string png = pngBytes(0x80);
        ASSERT_TRUE(writeDocument("game" + id + ".png", png.data(), static_cast<int>(png.size()), false));
    }
    std::string documentBytes(const std::string& name)
    {
        // A document that can't be read gives an empty string, and delete[] on null does nothing.
        int count = 0;
        unsigned char* bytes = readDocument(name, count);
        std::string out = bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count)) : "";
        delete[] bytes;
        return out;
    }

    FakeSharingServer server;
    std::optional<SharingScratch> scratch;
    AlertsAndConfirms& top() { return scratch->top; }
    // Built with the fixture, so the plug-in is in place before SetUp runs and is still there when
    // TearDown removes the window.
    LivePlugin live;
    ServerWindow* window = nullptr;
};

TEST_F(SharingWindowsTest, TheGameOverWindowAsksForThePlayedFortressAndRatesIt)
{
    // 3 up-ratings of 8 are 37.5 percent, which the window has to hold as 37.
    server.answer("get", {200, R"({"success":1,"pageSize":20,"games":[{"version":6,"mode":0,"key":81,"name":"Keep",)"
                               R"("upRatings":3,"ratings":8,"downloads":12,"deviceId":""}]})"});
    server.answer("rate", {200, R"({"success":1})"});
    playedSharedFortressKey = "81";
    auto* over = new GameOverWindow();
    screen->addWindow(over);
    over->show(false, -1);
    ASSERT_TRUE(live.tickUntil([&] { return live.idle() && over->getAction().empty(); }));
    EXPECT_EQ(over->sharedFortress.sharingKey, "81");
    EXPECT_EQ(over->sharedFortress.ratings, 8);
    EXPECT_EQ(over->sharedFortress.ratingPercent, 37);

    over->getThumbDown()->dispatchEvent(kButtonClick);
    // Checked before any tick, so the button has to go off with the click itself and not with the
    // server's answer. That stops a second rating while the first is under way.
    EXPECT_FALSE(over->getThumbUp()->isEnabled()) << "one rating only";
    ASSERT_TRUE(live.tickUntil([&] { return live.idle() && server.heard().size() >= 2; }));

    const std::vector<Heard> heard = server.heard();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].path, "/cindervale/client/get");
    EXPECT_TRUE(heard[0].signatureGood);
    EXPECT_EQ(heard[0].form.at("key"), "81");
    EXPECT_EQ(heard[1].path, "/cindervale/client/rate");
    EXPECT_TRUE(heard[1].signatureGood);
    // Thumb down is sent as rating 0, together with the count of 8 ratings that the window got
    // from the listing.
    EXPECT_EQ(unsignedForm(heard[1]), (std::map<std::string, std::string>{
                                          {"deviceId", "device-A"}, {"key", "81"}, {"rating", "0"}, {"ratings", "8"}}));
    screen->removeChild(over);
    over->release(0);
    flushReleasedObjects();
}

TEST_F(SharingWindowsTest, ListingsAskForTheirPagesWithTheFormOfTheProtocol)
{
    // Two games with a page size of 2 make a full page, so there may be more and the window adds
    // its row for loading them.
    server.answer("list", {200, R"({"success":1,"pageSize":2,"games":[)" + record(11, "Keep") + "," +
                                    record(12, "Spire") + "]}"});
    open();
    settle(1);
    Heard heard = lastHeard();
    EXPECT_EQ(heard.method, "POST");
    EXPECT_EQ(heard.path, "/cindervale/client/list");
    EXPECT_TRUE(heard.signatureGood);
    EXPECT_EQ(unsignedForm(heard), (std::map<std::string, std::string>{{"filter", "date"}, {"mode", "0"}, {"page", "0"}}));
    ASSERT_NE(window->findRow("11"), nullptr);
    ASSERT_NE(window->findRow(ServerWindow::kLoadMoreName), nullptr) << "a full page";

    server.answer("list", {200, R"({"success":1,"pageSize":2,"games":[)" + record(13, "Moat") + "]}"});
    click(window->findRow(ServerWindow::kLoadMoreName));
    settle(2);
    // Pages count from 0, so the second one is page 1. It brings one game where two would fit,
    // which marks the end of the list and removes the row for loading more.
    EXPECT_EQ(unsignedForm(lastHeard()).at("page"), "1");
    EXPECT_NE(window->findRow("13"), nullptr);
    EXPECT_EQ(window->findRow(ServerWindow::kLoadMoreName), nullptr);

    // The Uploaded tab asks for this device's games.
    server.answer("list_uploaded", {200, R"({"success":1,"pageSize":2,"result":"20","games":[)" +
                                             record(21, "Mine", "device-A") + "]}"});
    // Changing the tab sends the request by itself. This form names the device and has no filter,
    // unlike that of the Download tab.
    window->setState(ServerWindow::kStateUploaded);
    settle(3);
    heard = lastHeard();
    EXPECT_EQ(heard.path, "/cindervale/client/list_uploaded");
    EXPECT_TRUE(heard.signatureGood);
    EXPECT_EQ(unsignedForm(heard),
              (std::map<std::string, std::string>{{"deviceId", "device-A"}, {"mode", "0"}, {"page", "0"}}));
    EXPECT_NE(window->findRow("21"), nullptr);
    EXPECT_TRUE(top().alerts.empty());
}

TEST_F(SharingWindowsTest, AnUploadIsOneMultipartWithTheSavedGameAndItsPicture)
{
    saveLocalGame("17669000001", "Keep");
    server.answer("list", {200, R"({"success":1,"pageSize":20,"games":[]})"});
    server.answer("list_uploaded", {200, R"({"success":1,"pageSize":20,"result":"20","games":[]})"});
    open();
    settle(1);
    window->setState(ServerWindow::kStateUpload);
    settle(2);
    ASSERT_NE(window->findRow("17669000001"), nullptr);
    click(window->findRow("17669000001"));
    ASSERT_EQ(window->getSelectedKey(), "17669000001");

    // An upload takes two steps: get_put returns a one-off address in its result, and the
    // multipart is posted to that address. It is built from the fake's own origin so that the
    // second request comes back here.
    server.answer("get_put", {200, R"({"success":1,"result":")" + server.origin() +
                                       R"(/cindervale/client/put/4f9a0c"})"});
    server.answer("put", {200, R"({"success":1,"pageSize":20,"games":[)" + record(31, "Keep", "device-A") + "]}"});
    click(window->getActionButton());
    // The four are list, list_uploaded, get_put and put, in that order; the indexes below rely on
    // it.
    settle(4);

    const std::vector<Heard> heard = server.heard();
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[2].path, "/cindervale/client/get_put");
    EXPECT_TRUE(heard[2].signatureGood);
    EXPECT_TRUE(unsignedForm(heard[2]).empty());
    const Heard& put = heard[3];
    EXPECT_EQ(put.method, "POST");
    EXPECT_EQ(put.path, "/cindervale/client/put/4f9a0c");
    EXPECT_TRUE(put.signatureGood) << "the form fields of the multipart are signed";
    EXPECT_EQ(unsignedForm(put), (std::map<std::string, std::string>{{"author", "Ann"},
                                                                    {"blockCount", "4096"},
                                                                    {"description", "Walls & a moat"},
                                                                    {"deviceId", "device-A"},
                                                                    {"level", "7"},
                                                                    {"mode", "0"},
                                                                    {"name", "Keep"},
                                                                    {"terrainMapType", "6"},
                                                                    {"version", "6"}}));
    ASSERT_EQ(put.files.size(), 2u);
    EXPECT_EQ(put.files.at("file"), documentBytes("game17669000001.dat"));
    EXPECT_EQ(put.files.at("image"), documentBytes("game17669000001.png"));
    // The new row comes from the reply to put. The listing set for list_uploaded is empty, and no
    // fifth request was made.
    ASSERT_EQ(window->getUploadedGames().size(), 1u);
    EXPECT_EQ(window->getUploadedGames()[0].sharingKey, "31");
    EXPECT_TRUE(top().alerts.empty());
}

TEST_F(SharingWindowsTest, ADownloadBecomesANewSavedGameWithItsMetadata)
{
    server.answer("list", {200, R"({"success":1,"pageSize":20,"games":[)" + record(41, "Dune Keep") + "]}"});
    const savedgamefixture::Bytes file = savedgamefixture::header(savedgamefixture::WorldSpec{}, 0);
    server.answer("download", {200, std::string(file.begin(), file.end()), "application/octet-stream"});
    open();
    settle(1);
    ASSERT_EQ(window->getSelectedKey(), "41") << "the first row is selected";
    std::vector<std::string> downloaded;
    // Derives from Object so that its method can be wrapped as an event callback. It reads the id
    // while the event is being sent, when the window has just stored the game.
    struct Listener : Object {
        ServerWindow* window = nullptr;
        std::vector<std::string>* ids = nullptr;
        void onDownloaded(Event* = nullptr) { ids->push_back(window->getDownloadedGame().id); }
    } listener;
    listener.window = window;
    listener.ids = &downloaded;
    window->addEventListener(ServerWindow::kGameDownloadedEvent, FunctorWrapper(&listener, &Listener::onDownloaded));
    click(window->getActionButton());
    settle(2);
    // The listener lives on the stack while the window lasts until TearDown, so it has to be
    // removed before the test returns or the window would keep a dangling callback.
    window->removeListenersOfObject(&listener);

    const Heard heard = lastHeard();
    EXPECT_EQ(heard.path, "/cindervale/client/download");
    EXPECT_TRUE(heard.signatureGood);
    EXPECT_EQ(unsignedForm(heard), (std::map<std::string, std::string>{{"key", "41"}}));
    ASSERT_EQ(downloaded.size(), 1u);
    // The saved game gets an id of its own, not the sharing key 41. The test can't know it
    // beforehand and takes it from the event.
    const std::string id = downloaded[0];
    EXPECT_EQ(documentBytes("game" + id + ".dat"), std::string(file.begin(), file.end()));
    ASSERT_TRUE(hasSavedGame(id));
    const SavedGameInfo saved = readGameMetadata(id);
    EXPECT_EQ(saved.name, "Dune Keep");
    EXPECT_EQ(saved.mode, GameModeSurvival);
    EXPECT_EQ(saved.version, 6);
    EXPECT_EQ(saved.terrainMapType, 6);
    EXPECT_TRUE(top().alerts.empty());
}

// The real server answers an unknown key with 404: no game, no file left.
TEST_F(SharingWindowsTest, ARefusedDownloadLeavesNoSavedGame)
{
    server.answer("list", {200, R"({"success":1,"pageSize":20,"games":[)" + record(42, "Gone") + "]}"});
    server.answer("download", {404, R"({"success":0,"message":"No game has that key."})"});
    open();
    settle(1);
    click(window->getActionButton());
    settle(2);
    // A failed HTTP status shows this general text and not the server's message. A refusal sent
    // with status 200 and success 0 is shown in the server's words, as the rating test checks.
    EXPECT_EQ(top().alerts, std::vector<std::string>{"There was an error with your request. Please try again."});
    refreshSavedGameList();
    EXPECT_TRUE(savedGameList().empty());
    // Looks through the folder itself, because a file without metadata wouldn't appear in the list
    // of saved games.
    for (const auto& entry : std::filesystem::directory_iterator(scratch->documents.path))
        EXPECT_NE(entry.path().extension(), ".dat") << "left behind: " << entry.path();
}

TEST_F(SharingWindowsTest, RatingsAndDeletionsCarryThisDeviceAndShowTheServersRefusal)
{
    server.answer("list", {200, R"({"success":1,"pageSize":20,"games":[)" + record(51, "Keep") + "]}"});
    server.answer("rate", {200, R"({"success":0,"message":"You have already rated this game."})"});
    open();
    settle(1);
    click(window->getThumbUpButton());
    settle(2);
    Heard heard = lastHeard();
    EXPECT_EQ(heard.path, "/cindervale/client/rate");
    EXPECT_TRUE(heard.signatureGood);
    EXPECT_EQ(unsignedForm(heard), (std::map<std::string, std::string>{
                                       {"deviceId", "device-A"}, {"key", "51"}, {"rating", "1"}, {"ratings", "2"}}));
    // The message is the server's own, put after "Error: ".
    EXPECT_EQ(top().alerts, std::vector<std::string>{"Error: You have already rated this game."});
    EXPECT_EQ(ServerWindow::ratedKeys().count("51"), 0u) << "a refused rating is not counted";

    server.answer("list_uploaded", {200, R"({"success":1,"pageSize":20,"result":"20","games":[)" +
                                             record(52, "Mine", "device-A") + "]}"});
    server.answer("delete", {200, R"({"success":0,"message":"You can only delete your own games."})"});
    window->setState(ServerWindow::kStateUploaded);
    settle(3);
    // findRow gives a more general type, and the buttons inside a row are reached through
    // ListLabelButton. The cast gives null for another kind of row, which the ASSERT catches.
    auto* row = dynamic_cast<ListLabelButton*>(window->findRow("52"));
    ASSERT_NE(row, nullptr);
    Button* remove = row->getActionButton(0);
    ASSERT_NE(remove, nullptr);
    EXPECT_GT(remove->alpha, 0.0f) << "an own upload has a delete button";
    click(remove);
    ASSERT_EQ(top().confirms.size(), 1u);
    // Stands for the player's yes. The window asks before it deletes, and the fourth request is
    // sent only after this call.
    top().confirmed.callEvent(nullptr);
    settle(4);
    heard = lastHeard();
    EXPECT_EQ(heard.path, "/cindervale/client/delete");
    EXPECT_TRUE(heard.signatureGood);
    EXPECT_EQ(unsignedForm(heard), (std::map<std::string, std::string>{{"deviceId", "device-A"}, {"key", "52"}}));
    // Takes the last alert, because the one from the refused rating is still first in the list.
    EXPECT_EQ(top().alerts.back(), "Error: You can only delete your own games.");
    EXPECT_NE(window->findRow("52"), nullptr) << "a refused deletion keeps the row";
}

TEST_F(SharingWindowsTest, ThePreviewIsFetchedFromItsAddressIntoThePreviewFile)
{
    const std::string image = server.origin() + "/cindervale/images/i61.png";
    std::string listing = record(61, "Keep");
    // The 13 characters replaced are "imageURL":"" with all four quotes: 10 for the quoted name, 1
    // for the colon and 2 for the empty value.
    listing.replace(listing.find(R"("imageURL":"")"), 13, R"("imageURL":")" + image + R"(")");
    server.answer("list", {200, R"({"success":1,"pageSize":20,"games":[)" + listing + "]}"});
    const std::string png = pngBytes(0x40);
    // The path isn't under the client prefix, so its action keeps the "images/" part.
    server.answer("images/i61.png", {200, png, "image/png"});
    open();
    settle(1);
    click(window->getPreviewButton());
    settle(2);
    const Heard heard = lastHeard();
    EXPECT_EQ(heard.path, "/cindervale/images/i61.png");
    // The request for the picture is signed too, although its address comes ready-made from the
    // listing.
    EXPECT_TRUE(heard.signatureGood);
    EXPECT_EQ(documentBytes(ServerWindow::kPreviewFile), png);
    EXPECT_TRUE(top().alerts.empty());
}

}  // namespace
