// The fortress-sharing window against a fake of the sharing protocol served by
// a real HTTP library on 127.0.0.1: listings and their paging, the search and
// sort drop-down, the details and their checks, rating, deletion, upload and
// download; pictures of the three tabs are written for a person to look at.
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/progress/SavedGameInfo.h"
#include "game/progress/ServerWindow.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SavedGame.h"
#include "game/world/TerrainMap.h"
#include "tests/game/windows/GameContentGLTest.h"
#include "tests/game/windows/SilentTopLayer.h"
#include "tests/game/world/SavedGameFixtures.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/velmar/io/DataStoreTestSupport.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/DropDown.h"
#include "velmar/engine/ui/InputTextFieldWindow.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/ListLabelButton.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/ToggleManager.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/Files.h"
#include "velmar/platform/ios/IOSPluginNetworking.h"
#include "velmar/profile/Profile.h"
#include "game/progress/PlayerProgress.h"
#include "velmar/services/Device.h"
#include "velmar/services/ServiceSettings.h"

namespace {

// SetUp puts this text into deviceIdentifier, so a SharedGame given it counts as this device's own
// upload. The default "another-device" in SharedGame must stay different from it, or the deletion
// test could not tell the two kinds of row apart.
constexpr char kThisDevice[] = "this-device-0001";
constexpr int32_t kSandbox = GameModeSandbox;

// One game as the fake server holds it. The defaults describe a game the Download tab lists, with
// the current mode and a version no higher than 6, so a test changes just the field it is about.
struct SharedGame {
    int64_t key = 0;
    std::string name;
    int32_t version = 6;
    int32_t mode = kSandbox;
    std::string deviceId = "another-device";
    int32_t ratings = 0;
    int32_t upRatings = 0;
    int32_t downloads = 0;
    int32_t blockCount = 5000;
    int32_t terrain = 6;
};

// Makes a JSON string literal by escaping double quotes and nothing else: a"b becomes "a\"b".
// Backslashes and control characters pass through unchanged, so names used in tests must not hold
// them, or the reply stops being valid JSON.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\\\"") : std::string(1, c);
    return out + "\"";
}

// Builds one entry of a reply's games array. The data and image keys derive from the game's key:
// key 100 gives dataKey "d100", imageKey "100img" and a URL ending in
// /cindervale/images/100img.png, which the fake's image route serves. Author, level and date are
// the same for every game, and the download test expects "Someone" and 3 in the stored metadata.
std::string recordJson(const SharedGame& game, const std::string& base)
{
    const std::string image = std::to_string(game.key) + "img";
    return "{\"version\":" + std::to_string(game.version) + ",\"mode\":" + std::to_string(game.mode) +
           ",\"date\":1700000000,\"name\":" + quoted(game.name) + ",\"description\":\"a fortress\"" +
           ",\"author\":\"Someone\",\"level\":3,\"terrainMapType\":" + std::to_string(game.terrain) +
           ",\"blockCount\":" + std::to_string(game.blockCount) + ",\"upRatings\":" + std::to_string(game.upRatings) +
           ",\"ratings\":" + std::to_string(game.ratings) + ",\"downloads\":" + std::to_string(game.downloads) +
           ",\"key\":" + std::to_string(game.key) + ",\"dataKey\":\"d" + std::to_string(game.key) +
           "\",\"imageKey\":" + quoted(image) + ",\"imageURL\":" + quoted(base + "/cindervale/images/" + image + ".png") +
           ",\"deviceId\":" + quoted(game.deviceId) + "}";
}

// What one request to the fake carried.
struct Sent {
    // The last word of the client route, such as "list" or "rate", with "put" and "image" given by
    // name for the routes that have a token or a picture name in their path.
    std::string action;
    std::map<std::string, std::string> form;
    std::map<std::string, std::string> files;  // part name -> content

    // A missing field reads as "(none)" instead of throwing, so a test can also check that a field
    // was not sent, as the sort listing does with "param".
    std::string at(const std::string& name) const
    {
        auto found = form.find(name);
        return found != form.end() ? found->second : std::string("(none)");
    }
};

// The sharing protocol as the window speaks it, from lists the test sets.
class FakeSharingServer {
public:
    // Registers every route before the server starts. The handlers run on the server's threads
    // while the test runs on its own, so the lists and replies are read under the mutex. The two
    // client routes do not compete: \w+ matches no slash, so put/tok1 reaches the first one and a
    // plain action the second.
    FakeSharingServer()
    {
        http.server.Post(R"(/cindervale/client/put/(\w+))", [this](const httplib::Request& request, httplib::Response& response) {
            // record() locks the mutex itself and lets go of it before returning. It has to be
            // called before the handler takes its own lock, because std::mutex is not recursive
            // and the thread would block on itself.
            Sent sent = record("put", request);
            std::lock_guard<std::mutex> hold(mutex);
            SharedGame game;
            // The stored game is announced under key 900, which the upload test looks for at the
            // front of the uploaded games. The fake does not add it to its uploaded list, so a
            // later list_uploaded would not contain it.
            game.key = 900;
            game.name = sent.at("name");
            game.deviceId = sent.at("deviceId");
            response.set_content(reply("{\"success\":1,\"games\":[" + recordJson(game, base()) + "]}"), "text/plain");
        });
        http.server.Post(R"(/cindervale/client/(\w+))", [this](const httplib::Request& request, httplib::Response& response) {
            const std::string action = request.matches[1];
            Sent sent = record(action, request);
            std::lock_guard<std::mutex> hold(mutex);
            // A fixed reply replaces the normal answer of its action until the test clears it, and
            // the request has been recorded by then. The put and image routes do not look at this
            // map.
            auto fixed = replies.find(action);
            if (fixed != replies.end()) {
                response.set_content(fixed->second, "text/plain");
                return;
            }
            if (action == "list" || action == "list_uploaded") {
                const std::vector<SharedGame>& all = action == "list" ? listed : uploaded;
                // The listing actions must carry a page number, since std::stoi throws on the
                // "(none)" of a missing field.
                const size_t page = static_cast<size_t>(std::stoi(sent.at("page")));
                std::string games;
                // Sends the slice that belongs to the page, counted from 0. With 5 games and a
                // page size of 2, page 2 starts at index 4 and stops at the end of the list, so it
                // holds one game. A page past the end gives an empty array, which is still a
                // success.
                for (size_t i = page * static_cast<size_t>(pageSize);
                     i < all.size() && i < (page + 1) * static_cast<size_t>(pageSize); ++i)
                    games += (games.empty() ? "" : ",") + recordJson(all[i], base());
                std::string text = "{\"success\":1,\"pageSize\":" + std::to_string(pageSize) + ",\"games\":[" + games + "]";
                // The upload limit travels as a string in "result", and just with the list of
                // uploads. The window therefore learns a changed limit when it lists the uploads
                // again.
                if (action == "list_uploaded")
                    text += ",\"result\":\"" + std::to_string(uploadLimit) + "\"";
                response.set_content(text + "}", "text/plain");
            } else if (action == "get_put") {
                // The reply names the URL to send the game to. Its last part, tok1, leads back to
                // the put route above, so the two steps of an upload are recorded as "get_put" and
                // "put".
                response.set_content("{\"success\":1,\"result\":\"" + base() + "/cindervale/client/put/tok1\"}",
                                     "text/plain");
            } else if (action == "download") {
                response.set_content(download, "application/octet-stream");
            } else {
                // Actions such as rate and delete are acknowledged without changing the fake's
                // lists. A row that vanishes after a deletion was therefore removed by the window
                // and not by a shorter listing.
                response.set_content("{\"success\":1}", "text/plain");
            }
        });
        // Serves the eight bytes of the PNG signature with no picture data behind them, enough to
        // compare the saved file byte for byte. The same answer is registered for POST below, so
        // the tests do not depend on the method used for fetching an image.
        http.server.Get(R"(/cindervale/images/(\w+)\.png)", [this](const httplib::Request& request, httplib::Response& response) {
            record("image", request);
            response.set_content(std::string("\x89PNG\r\n\x1a\n", 8), "image/png");
        });
        http.server.Post(R"(/cindervale/images/(\w+)\.png)", [this](const httplib::Request& request, httplib::Response& response) {
            record("image", request);
            response.set_content(std::string("\x89PNG\r\n\x1a\n", 8), "image/png");
        });
        http.start();
    }

    // Takes no lock, so handlers may call it while they hold the mutex.
    std::string base() const { return http.origin(); }
    // Returns a copy made under the lock, so a test can walk through it while the server's threads
    // go on adding requests.
    std::vector<Sent> sent()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return requests;
    }
    // Keeps the order of arrival, so back() of the result is the latest request of that action. It
    // works on the copy from sent() and must not be called with the mutex held.
    std::vector<Sent> sentFor(const std::string& action)
    {
        std::vector<Sent> out;
        for (const Sent& request : sent())
            if (request.action == action)
                out.push_back(request);
        return out;
    }
    // Runs the change under the mutex, so no handler sees it half made. The function passed in
    // must not call sent(), sentFor() or set(), which would lock the same mutex a second time.
    void set(const std::function<void(FakeSharingServer&)>& change)
    {
        std::lock_guard<std::mutex> hold(mutex);
        change(*this);
    }

    std::vector<SharedGame> listed;
    std::vector<SharedGame> uploaded;
    int32_t pageSize = 20;
    int32_t uploadLimit = 20;
    std::string download;
    std::map<std::string, std::string> replies;  // action -> a fixed reply

private:
    static std::string reply(const std::string& text) { return text; }
    // Flattens a request into a Sent and stores it. Multipart parts without a file name are
    // ordinary form fields and join the parameters in form; parts with a file name go to files.
    // Tests can then read a field the same way whether it came in a multipart or not.
    Sent record(const std::string& action, const httplib::Request& request)
    {
        Sent sent;
        sent.action = action;
        for (const auto& [name, value] : request.params)
            sent.form[name] = value;
        for (const auto& [name, file] : request.files) {
            if (file.filename.empty())
                sent.form[name] = file.content;
            else
                sent.files[name] = file.content;
        }
        std::lock_guard<std::mutex> hold(mutex);
        requests.push_back(sent);
        return sent;
    }

    std::mutex mutex;
    std::vector<Sent> requests;
    // Declared last so that it is destroyed first, while the mutex, the lists and the recorded
    // requests that its handlers use still exist.
    LoopbackHttpServer http;
};

// Makes games with consecutive keys and names that follow them: a count of 4 from key 100 gives
// "Fort 100" to "Fort 103". A different first key keeps two lists apart in the expected row names.
std::vector<SharedGame> numberedGames(int32_t count, int64_t firstKey = 100)
{
    std::vector<SharedGame> games;
    for (int32_t i = 0; i < count; ++i) {
        SharedGame game;
        game.key = firstKey + i;
        game.name = "Fort " + std::to_string(firstKey + i);
        games.push_back(game);
    }
    return games;
}

// Runs one ServerWindow against the fake server, with a fake data store, a temporary documents
// folder and a top layer whose alerts and questions can be read back. The fake is a member, so it
// is already serving when SetUp asks for its address.
class ServerWindowTest : public GameContentGLTest {
protected:
    void SetUp() override
    {
        GameContentGLTest::SetUp();
        // A fatal failure in the base SetUp returns just from that function, so it has to be
        // checked here before anything is built on top of it.
        if (HasFatalFailure())
            return;
        // The fake store is installed before the data is cleared, and TearDown clears again before
        // it puts the store back, so both clears run with the fake in place.
        setDataManagerIO(new FakeDataIO(log));
        clearAllData();
        clearServiceSettingOverrides();
        setServiceSettingOverride("contentServer", fake.base() + "/");
        // The globals replaced from here on are saved first, so that TearDown can hand them back
        // unchanged to the tests that follow in the same process.
        previousDocuments = documentsDirectory;
        documentsDirectory = documents.path;
        previousDevice = deviceIdentifier;
        deviceIdentifier = kThisDevice;
        previousClass = deviceClass;
        deviceClass = 0;
        previousTop = topLayer;
        topLayer = &top;
        previousLayer = layer2D;
        layer2D = layer;
        gameState = GameStateRecord{};
        // The window lists and sends games of the current mode, so this has to agree with the
        // default mode of SharedGame and with addLocalGame.
        gameState.gameMode = kSandbox;
        resetCurrentPlayer();
        selectPlayer("player");
        plugin = new IOSPluginNetworking();
        setNetworking(plugin);
        // The rated keys are static and outlive a window. Without this, a key rated in one test
        // would still count as rated in the next.
        ServerWindow::ratedKeys().clear();
    }

    void TearDown() override
    {
        // The window goes first: it leaves the layer, gives up the test's reference, and the
        // released objects are flushed while the networking plug-in and the replaced globals are
        // still there.
        if (window != nullptr) {
            layer->removeWindow(window);
            window->release(1);
            window = nullptr;
        }
        flushReleasedObjects();
        // The global pointer is cleared before the plug-in is deleted, so nothing can reach the
        // freed object through it.
        setNetworking(nullptr);
        delete plugin;
        layer2D = previousLayer;
        topLayer = previousTop;
        pendingMapKey.clear();
        pendingMapName.clear();
        pendingMapImage.clear();
        selectPlayer(std::string());
        setSavedGameList({});
        gameState = GameStateRecord{};
        deviceClass = previousClass;
        deviceIdentifier = previousDevice;
        documentsDirectory = previousDocuments;
        clearServiceSettingOverrides();
        clearAllData();
        resetDataManagerIO();
        GameContentGLTest::TearDown();
    }

    // Creates the window on the first call and shows the same one again on later calls, so the
    // mode counts just the first time. That is how a test reopens a window after closeWindow()
    // with its state kept.
    ServerWindow* openWindow(int32_t mode = ServerWindow::kModeBrowse)
    {
        if (window == nullptr) {
            window = new ServerWindow(mode);
            layer->addWindow(window);
        }
        window->show(true, -1);
        settle();
        return window;
    }

    void closeWindow()
    {
        window->hide(false);
        frames(30);
    }

    // Frames with the request plug-in's ticks until no request is in flight.
    void settle()
    {
        // A request that never ends makes the test fail after ten seconds, with the action's name,
        // instead of hanging the run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The frame and the tick come before the first look at getAction(), so a request that
        // starts within that frame is waited for as well. The short sleep leaves time for the
        // server's threads to answer.
        do {
            frames(1);
            dispatchGlobalEvent(8);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while ((!window->getAction().empty()) && std::chrono::steady_clock::now() < deadline);
        EXPECT_TRUE(window->getAction().empty()) << "still waiting for " << window->getAction();
        // Another 40 frames run after the last answer, before a test reads rows, alphas or alerts.
        frames(40);
    }

    // A game's row is named by its key, and the paging row by kLoadMoreName, so one comparison
    // covers the games, their order and whether more are offered.
    std::vector<std::string> rowNames() const
    {
        std::vector<std::string> names;
        for (DisplayObject* item : window->getGameList()->getItems())
            names.push_back(item->name);
        return names;
    }

    // Sends the click event straight to the object, so a button faded to alpha 0 can be clicked
    // too. A null button, such as a row that findRow() did not find, is reported here, but the
    // ASSERT leaves just this helper and the test goes on.
    void click(DisplayObject* button)
    {
        ASSERT_NE(button, nullptr);
        button->dispatchEvent(kButtonClick);
        settle();
    }

    // Index 1 is the Upload tab and 2 the Uploaded tab. It waits for the listing that the change
    // may start.
    void selectTab(int32_t index)
    {
        window->getTabs()->selectAt(index, true);
        settle();
    }

    // A local saved game of the current mode, with its data file and, when asked, its picture.
    void addLocalGame(const std::string& id, const std::string& name, int32_t version, bool picture)
    {
        SavedGameInfo info = newSavedGameInfo();
        info.id = id;
        info.mode = kSandbox;
        info.version = version;
        info.name = name;
        info.terrainMapType = 6;
        info.blockCount = 1200;
        writeGameMetadata(info);
        // The content ends in the id, so the upload test can tell from the received bytes that the
        // file of the selected game was sent: "saved game bytes 33" for id 33.
        documents.write("game" + id + ".dat", "saved game bytes " + id);
        if (picture)
            documents.write("game" + id + ".png", std::string("\x89PNG\r\n\x1a\n", 8));
    }

    FakeSharingServer fake;
    TemporaryDirectory documents;
    FakeDataLog log;
    SilentTopLayer<> top;
    IOSPluginNetworking* plugin = nullptr;
    ServerWindow* window = nullptr;
    std::string previousDocuments;
    std::string previousDevice;
    int32_t previousClass = 0;
    TopLayer* previousTop = nullptr;
    Layer2D* previousLayer = nullptr;
};

// Five games in pages of two: pages 0 and 1 are full and each is followed by the paging row, while
// page 2 brings just key 104. Being shorter than the page size, it ends the list, so three
// requests are made in total.
TEST_F(ServerWindowTest, FullPagesOfferLoadMoreWhichAsksTheNextPageUntilAShortPageCompletesTheList)
{
    fake.set([](FakeSharingServer& f) {
        f.listed = numberedGames(5);
        f.pageSize = 2;
    });
    openWindow();
    EXPECT_EQ(window->getState(), ServerWindow::kStateDownload);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"100", "101", ServerWindow::kLoadMoreName}));
    EXPECT_EQ(window->getSelectedKey(), "100") << "the first row is shown";
    EXPECT_FALSE(window->isListedComplete());

    click(window->findRow(ServerWindow::kLoadMoreName));
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"100", "101", "102", "103", ServerWindow::kLoadMoreName}));
    click(window->findRow(ServerWindow::kLoadMoreName));
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"100", "101", "102", "103", "104"}));
    EXPECT_TRUE(window->isListedComplete());

    const std::vector<Sent> lists = fake.sentFor("list");
    ASSERT_EQ(lists.size(), 3u);
    for (size_t i = 0; i < lists.size(); ++i) {
        EXPECT_EQ(lists[i].at("page"), std::to_string(i));
        EXPECT_EQ(lists[i].at("mode"), "2");
        // The drop-down holds its first item from the start, whatever sortFilter says.
        EXPECT_EQ(lists[i].at("filter"), "date");
        EXPECT_FALSE(lists[i].at("quenmarshKey").empty()) << "every request is signed";
    }
    EXPECT_EQ(window->getSortFilter(), "downloads");
}

TEST_F(ServerWindowTest, APageOfGamesAlreadyShownAddsNoRowsAndAtMaxRowsNoLoadMoreIsOffered)
{
    // The server answers every page with the same games: nothing is listed twice.
    const std::string same = "{\"success\":1,\"pageSize\":2,\"games\":[" +
                             recordJson(numberedGames(2)[0], fake.base()) + "," +
                             recordJson(numberedGames(2)[1], fake.base()) + "]}";
    fake.set([&same](FakeSharingServer& f) { f.replies["list"] = same; });
    openWindow();
    // The second reply is a full page of two, which by its size alone would promise more. As both
    // keys are already listed, it adds no row, and the list counts as complete.
    click(window->findRow(ServerWindow::kLoadMoreName));
    EXPECT_EQ(fake.sentFor("list").back().at("page"), "1");
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"100", "101"}));
    EXPECT_TRUE(window->isListedComplete());

    // Pages of 50: the second full page reaches 100 rows and no paging row follows.
    fake.set([](FakeSharingServer& f) {
        f.replies.clear();
        f.listed = numberedGames(150);
        f.pageSize = 50;
    });
    click(window->getRefreshButton());
    // The first page gives 50 games and the paging row, so 51 rows.
    ASSERT_EQ(window->rowCount(), 51);
    click(window->findRow(ServerWindow::kLoadMoreName));
    // The second page replaces the paging row with 50 more games. The server still has 50 left, so
    // it is the row limit and not a short page that ends the paging here.
    EXPECT_EQ(window->rowCount(), 100);
    EXPECT_EQ(window->findRow(ServerWindow::kLoadMoreName), nullptr);
}

TEST_F(ServerWindowTest, SearchingByNameSendsTheTextAndAnEmptySearchFallsBackToTheSortWithoutListing)
{
    fake.set([](FakeSharingServer& f) { f.listed = numberedGames(3); });
    openWindow();
    DropDown* filter = window->getFilterDropDown();
    InputTextFieldWindow* search = window->getSearchWindow();
    ASSERT_NE(search, nullptr);

    // Nothing entered: the item named by sortFilter ("Sort by Downloads") is selected, nothing is asked.
    const size_t before = fake.sent().size();
    // Choosing "name" opens the search window and does not list yet. Listing waits for a text, and
    // hiding the window without one counts as an empty search.
    filter->selectItemNamed("name", true);
    EXPECT_TRUE(search->isOpen() || search->isOpening());
    search->hide(false);
    settle();
    EXPECT_EQ(filter->getSelectedName(), "downloads");
    EXPECT_EQ(fake.sent().size(), before);

    // A text: listed again by name, the label shows the text.
    filter->selectItemNamed("name", true);
    // Stands for typing a text and confirming it. The event has to come before hide(), because a
    // search closed without a text falls back to the sort. The percent sign, space and underscore
    // show that the text reaches the server unchanged by the form encoding.
    DataEvent entered(InputTextFieldWindow::kTextEnteredEvent);
    entered.stringValues["text"] = "50% _off";
    search->dispatchEventObject(&entered);
    search->hide(false);
    settle();
    const Sent last = fake.sentFor("list").back();
    EXPECT_EQ(last.at("filter"), "name");
    EXPECT_EQ(last.at("param"), "50% _off");
    EXPECT_EQ(last.at("page"), "0");
    EXPECT_EQ(filter->getSelectedLabel(), "50% _off");

    // A failed search empties the Download list and says why.
    fake.set([](FakeSharingServer& f) { f.replies["list"] = "{\"success\":0,\"message\":\"Bad search.\"}"; });
    window->getRefreshButton()->dispatchEvent(kButtonClick);
    settle();
    EXPECT_TRUE(rowNames().empty());
    EXPECT_TRUE(window->getListedGames().empty());
    ASSERT_FALSE(top.alerts.empty());
    EXPECT_EQ(top.alerts.back(), "Error: Bad search.");

    // A sort item lists again by that sort.
    fake.set([](FakeSharingServer& f) { f.replies.clear(); });
    // The earlier search text must not stick: a listing by a sort carries no "param" field at all.
    filter->selectItemNamed("rating", true);
    settle();
    EXPECT_EQ(fake.sentFor("list").back().at("filter"), "rating");
    EXPECT_EQ(fake.sentFor("list").back().at("param"), "(none)");
    EXPECT_EQ(window->getSortFilter(), "rating");
}

// Both lists hold the same four games. Key 101 has another mode and key 102 has version 7, so the
// Download tab leaves 100 and 103, while the Uploaded tab shows all four.
TEST_F(ServerWindowTest, DownloadShowsOnlyTheCurrentModeAndVersionsUpToSixWhileUploadedShowsEveryUpload)
{
    std::vector<SharedGame> games = numberedGames(4);
    games[1].mode = GameModeSurvival;
    games[2].version = 7;
    fake.set([&games](FakeSharingServer& f) {
        f.listed = games;
        f.uploaded = games;
    });
    openWindow();
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"100", "103"}));
    selectTab(2);
    EXPECT_EQ(window->getState(), ServerWindow::kStateUploaded);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"100", "101", "102", "103"}));
    EXPECT_EQ(fake.sentFor("list_uploaded").back().at("deviceId"), kThisDevice);

    // A version 7 upload cannot be downloaded here.
    click(window->findRow("102"));
    // Counting the requests before the click shows that the version check stops the download in
    // the window, before anything is sent.
    const size_t before = fake.sent().size();
    click(window->getActionButton());
    EXPECT_EQ(top.alerts.back(), "You must update Cindervale to the latest version from the App Store before you can "
                                 "download this game.");
    EXPECT_EQ(fake.sent().size(), before);
}

TEST_F(ServerWindowTest, ATabChosenWhileAListingIsInFlightShowsItsOwnGamesOnceItArrives)
{
    fake.set([](FakeSharingServer& f) {
        f.listed = numberedGames(3);
        f.uploaded = numberedGames(2, 700);
    });
    openWindow();
    // The event is sent directly because click() would wait for the answer. The tab has to change
    // while "list" is still under way, and the keys from 700 then show that the rows come from the
    // second listing.
    window->getRefreshButton()->dispatchEvent(kButtonClick);
    ASSERT_EQ(window->getAction(), "list");
    window->getTabs()->selectAt(2, true);
    settle();
    EXPECT_EQ(window->getState(), ServerWindow::kStateUploaded);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"700", "701"}));
}

// Checks how the figures are written: 2 of 3 ratings are 66.6 percent and show as 66%, cut off and
// not rounded, 1 of 1 shows as 100% with "rating" in the singular, and 1234567 downloads get
// thousands separators.
TEST_F(ServerWindowTest, DetailsOfAListedGameAndTheLargeMapChecks)
{
    std::vector<SharedGame> games = numberedGames(2);
    games[0].downloads = 1234567;
    games[0].ratings = 3;
    games[0].upRatings = 2;
    games[1].ratings = 1;
    games[1].upRatings = 1;
    games[1].blockCount = 720001;
    fake.set([&games](FakeSharingServer& f) { f.listed = games; });
    openWindow();
    EXPECT_EQ(window->getTitleText()->getText(), "Fort 100");
    EXPECT_EQ(window->getDetailsText()->getText(), "Online Game (Id: 100)\n\nLocation: " + getTerrainTypeName(6) +
                                                       "\nDownloads: 1,234,567\nRating: 66% (3 ratings)\n");
    click(window->findRow("101"));
    EXPECT_NE(window->getDetailsText()->getText().find("Rating: 100% (1 rating)\n"), std::string::npos);

    // A big fortress on a weak device is refused; on a stronger one a warning asks first.
    const int32_t savedValue = devicePerformanceValue;
    const int32_t savedCode = deviceCode;
    deviceCode = 3;
    // The same map of 720001 blocks is refused outright at a value of 256 and leads to a question
    // at 1024.
    devicePerformanceValue = 256;
    click(window->getActionButton());
    EXPECT_EQ(top.alerts.back(), "Sorry! This map was built on a device with more memory than the one you're using "
                                 "and is too big to open.");
    devicePerformanceValue = 1024;
    click(window->getActionButton());
    ASSERT_FALSE(top.questions.empty());
    EXPECT_EQ(top.questions.back(), "Please note: this map may cause memory crashes on this device due to its large size.");
    // The question alone sends nothing. The download starts once confirmLast() answers it.
    EXPECT_TRUE(fake.sentFor("download").empty());
    fake.set([](FakeSharingServer& f) { f.download = "{\"success\":0,\"message\":\"No such game.\"}"; });
    top.confirmLast();
    settle();
    ASSERT_EQ(fake.sentFor("download").size(), 1u);
    EXPECT_EQ(fake.sentFor("download")[0].at("key"), "101");
    // A refusal in place of the game's bytes leaves no saved game behind.
    EXPECT_EQ(top.alerts.back(), "Error: No such game.");
    EXPECT_TRUE(listDirectory(documents.path, false).empty());
    devicePerformanceValue = savedValue;
    deviceCode = savedCode;
}

TEST_F(ServerWindowTest, ADownloadBecomesANewSavedGameWithItsMetadataAndEvent875)
{
    const savedgamefixture::Bytes file = savedgamefixture::header(savedgamefixture::WorldSpec{}, 0);
    std::vector<SharedGame> games = numberedGames(1, 4400);
    games[0].name = "Granite Spire";
    fake.set([&games, &file](FakeSharingServer& f) {
        f.listed = games;
        f.download.assign(file.begin(), file.end());
    });
    openWindow();
    std::vector<SavedGameInfo> heard;
    // Copies the downloaded game while the event is being sent. Afterwards the window has
    // forgotten it, and getDownloadedGame() gives an empty id, as checked below.
    struct Listener : Object {
        ServerWindow* window = nullptr;
        std::vector<SavedGameInfo>* heard = nullptr;
        void onDownloaded(Event* = nullptr) { heard->push_back(window->getDownloadedGame()); }
    } listener;
    listener.window = window;
    listener.heard = &heard;
    window->addEventListener(ServerWindow::kGameDownloadedEvent, FunctorWrapper(&listener, &Listener::onDownloaded));
    click(window->getActionButton());
    // The listener lives on the stack and the window lives until TearDown, so it must be taken off
    // the window before the test ends.
    window->removeListenersOfObject(&listener);

    ASSERT_EQ(heard.size(), 1u);
    const std::string id = heard[0].id;
    ASSERT_TRUE(savedgame::isValidSavedGameId(id));
    // The file holds exactly the bytes the server sent, under the new id from the event. The name,
    // author, level and other metadata come from the listing.
    EXPECT_EQ(documents.read("game" + id + ".dat"), std::string(file.begin(), file.end()));
    const SavedGameInfo stored = readGameMetadata(id);
    EXPECT_EQ(stored.name, "Granite Spire");
    EXPECT_EQ(stored.mode, kSandbox);
    EXPECT_EQ(stored.author, "Someone");
    EXPECT_EQ(stored.level, 3);
    EXPECT_EQ(stored.terrainMapType, 6);
    EXPECT_EQ(stored.blockCount, 5000);
    EXPECT_TRUE(window->getDownloadedGame().id.empty()) << "forgotten once announced";
    EXPECT_TRUE(top.alerts.empty());
}

TEST_F(ServerWindowTest, ARatingIsSentOnceAndThanksShowsAlsoAfterReopening)
{
    std::vector<SharedGame> games = numberedGames(1, 77);
    games[0].ratings = 4;
    fake.set([&games](FakeSharingServer& f) { f.listed = games; });
    openWindow();
    EXPECT_EQ(window->getThumbUpButton()->alpha, 1.0f);
    click(window->getThumbUpButton());
    ASSERT_EQ(fake.sentFor("rate").size(), 1u);
    const Sent rate = fake.sentFor("rate")[0];
    EXPECT_EQ(rate.at("key"), "77");
    EXPECT_EQ(rate.at("rating"), "1");
    // The count sent is the one from the listing, before this vote is added to it.
    EXPECT_EQ(rate.at("ratings"), "4");
    EXPECT_EQ(rate.at("deviceId"), kThisDevice);
    EXPECT_EQ(window->getRatingLabel()->getText(), "Thanks for\nthe rating!");
    EXPECT_EQ(window->getThumbUpButton()->alpha, 0.0f);

    closeWindow();
    openWindow();
    EXPECT_EQ(window->getSelectedKey(), "77");
    EXPECT_EQ(window->getRatingLabel()->getText(), "Thanks for\nthe rating!");
    // The thumb has faded out, but click() reaches it all the same, so it is the remembered key
    // that stops a second rating.
    click(window->getThumbDownButton());
    EXPECT_EQ(fake.sentFor("rate").size(), 1u) << "a key rated in this run is not rated again";

    // In the map choice nobody rates.
    ServerWindow::ratedKeys().clear();
    // A second window in the mode for choosing a map. TearDown knows just the window member, so
    // the test adds, hides, removes and releases this one itself. The rated keys were cleared
    // first, so hidden thumbs come from the mode and not from the earlier rating.
    auto* chooser = new ServerWindow(ServerWindow::kModeChoose);
    layer->addWindow(chooser);
    closeWindow();
    chooser->show(false, -1);
    // settle() watches the window member, so the chooser needs its own loop, limited to 2000
    // turns.
    for (int i = 0; i < 2000 && !chooser->getAction().empty(); ++i) {
        frames(1);
        dispatchGlobalEvent(8);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    frames(20);
    EXPECT_EQ(chooser->getSelectedKey(), "77");
    EXPECT_EQ(chooser->getThumbUpButton()->alpha, 0.0f);
    EXPECT_EQ(chooser->getActionButton()->getLabel(), "CHOOSE");
    chooser->getActionButton()->dispatchEvent(kButtonClick);
    // Choosing hands the game over through these three globals, which TearDown clears again.
    EXPECT_EQ(pendingMapKey, "77");
    EXPECT_EQ(pendingMapName, "Fort 77");
    EXPECT_EQ(pendingMapImage, fake.base() + "/cindervale/images/77img.png");
    chooser->hide(false);
    frames(10);
    layer->removeWindow(chooser);
    chooser->release(1);
}

TEST_F(ServerWindowTest, OnlyThisDevicesUploadsCanBeDeletedAndADeletionRemovesTheRow)
{
    std::vector<SharedGame> games = numberedGames(2, 10);
    games[1].deviceId = kThisDevice;
    games[1].name = "My Own Fort";
    fake.set([&games](FakeSharingServer& f) { f.listed = games; });
    openWindow();
    auto* others = dynamic_cast<ListLabelButton*>(window->findRow("10"));
    auto* mine = dynamic_cast<ListLabelButton*>(window->findRow("11"));
    ASSERT_NE(others, nullptr);
    ASSERT_NE(mine, nullptr);
    // The first action button of a row is the one for deletion: hidden at alpha 0 on another
    // device's game, and visible at 0.6 on this device's own.
    EXPECT_EQ(others->getActionButton(0)->alpha, 0.0f);
    EXPECT_FLOAT_EQ(mine->getActionButton(0)->alpha, 0.6f);

    mine->dispatchEvent(ListLabelButton::kFirstActionEvent);
    ASSERT_EQ(top.questions.size(), 1u);
    EXPECT_EQ(top.questions[0], "Are you sure you want to delete the uploaded game: My Own Fort? This will not "
                                "delete it from your device if you have it saved.");
    top.confirmLast();
    settle();
    ASSERT_EQ(fake.sentFor("delete").size(), 1u);
    EXPECT_EQ(fake.sentFor("delete")[0].at("key"), "11");
    EXPECT_EQ(fake.sentFor("delete")[0].at("deviceId"), kThisDevice);
    EXPECT_EQ(rowNames(), std::vector<std::string>{"10"});
    EXPECT_EQ(window->getListedGames().size(), 1u);
}

// Each local game is stopped by a different check: 31 by its old version 2, 32 by its missing
// picture, and 33, which passes both, by the limit of 2 with two games already online. Not one of
// them gets as far as get_put.
TEST_F(ServerWindowTest, UploadChecksTheSavedGameThenSendsItAndItsPictureAsAMultipart)
{
    addLocalGame("31", "Old Format", 2, true);
    addLocalGame("32", "No Picture", 6, false);
    addLocalGame("33", "Ready Fort", 6, true);
    fake.set([](FakeSharingServer& f) {
        f.uploaded = numberedGames(2, 500);
        f.uploadLimit = 2;
    });
    openWindow();
    selectTab(1);
    EXPECT_EQ(window->getState(), ServerWindow::kStateUpload);
    EXPECT_EQ(window->getHeaderLabel()->getText(), "Upload a saved game:");
    EXPECT_EQ(window->getActionButton()->getLabel(), "UPLOAD");
    EXPECT_EQ(fake.sentFor("list_uploaded").size(), 1u);
    EXPECT_EQ(window->getUploadLimit(), 2);
    ASSERT_NE(window->findRow("33"), nullptr);

    click(window->findRow("31"));
    EXPECT_EQ(window->getDetailsText()->getText(), "Saved Game\n\nLocation: " + getTerrainTypeName(6) + "\n");
    click(window->getActionButton());
    EXPECT_EQ(top.alerts.back(), "This game's data needs to be updated. Please load this game and resave it before "
                                 "uploading.");
    click(window->findRow("32"));
    click(window->getActionButton());
    EXPECT_EQ(top.alerts.back(), "This game needs a screen shot to be uploaded. Tap the camera button in the pause "
                                 "window to save a screen shot.");
    click(window->findRow("33"));
    click(window->getActionButton());
    EXPECT_EQ(top.alerts.back(), "Currently, you can have up to 2 games online at once. Please remove one of your "
                                 "uploaded games before adding this one.");
    EXPECT_TRUE(fake.sentFor("get_put").empty());

    // Room for one more: the upload URL, then the saved game and its picture.
    fake.set([](FakeSharingServer& f) { f.uploadLimit = 3; });
    selectTab(2);
    // The new limit of 3 reaches the window with a fresh list of uploads. After that, two games
    // online leave room for one more.
    window->getRefreshButton()->dispatchEvent(kButtonClick);
    settle();
    EXPECT_EQ(window->getUploadLimit(), 3);
    selectTab(1);
    click(window->findRow("33"));
    click(window->getActionButton());
    ASSERT_EQ(fake.sentFor("get_put").size(), 1u);
    ASSERT_EQ(fake.sentFor("put").size(), 1u);
    const Sent put = fake.sentFor("put")[0];
    EXPECT_EQ(put.at("name"), "Ready Fort");
    EXPECT_EQ(put.at("version"), "6");
    EXPECT_EQ(put.at("mode"), "2");
    EXPECT_EQ(put.at("blockCount"), "1200");
    EXPECT_EQ(put.at("terrainMapType"), "6");
    EXPECT_EQ(put.at("deviceId"), kThisDevice);
    EXPECT_EQ(put.files.at("file"), "saved game bytes 33");
    EXPECT_EQ(put.files.at("image"), std::string("\x89PNG\r\n\x1a\n", 8));
    ASSERT_FALSE(window->getUploadedGames().empty());
    EXPECT_EQ(window->getUploadedGames().front().sharingKey, "900") << "the uploaded game comes first";
}

// A reply with success 0 shows its own message, and a reply that is not JSON shows the general
// text. After either, the action is empty and the request is gone.
TEST_F(ServerWindowTest, AFailedRequestSaysWhyOrGivesTheGeneralText)
{
    fake.set([](FakeSharingServer& f) { f.replies["list"] = "{\"success\":0,\"message\":\"Server busy.\"}"; });
    openWindow();
    EXPECT_EQ(top.alerts, std::vector<std::string>{"Error: Server busy."});
    fake.set([](FakeSharingServer& f) { f.replies["list"] = "<html>not the protocol</html>"; });
    window->getRefreshButton()->dispatchEvent(kButtonClick);
    settle();
    EXPECT_EQ(top.alerts.back(), "There was an error with your request. Please try again.");
    EXPECT_TRUE(window->getAction().empty());
    EXPECT_EQ(window->getRequest(), nullptr);
}

// The preview button and the image take turns: the button shows until the picture of the selected
// game is fetched, then the image does. Selecting key 101 brings the button back, and its picture
// is a second request.
TEST_F(ServerWindowTest, PreviewFetchesTheListedImageOnceIntoThePreviewFile)
{
    fake.set([](FakeSharingServer& f) { f.listed = numberedGames(2); });
    openWindow();
    EXPECT_EQ(window->getPreviewButton()->alpha, 1.0f);
    EXPECT_EQ(window->getPreviewImage()->alpha, 0.0f);
    click(window->getPreviewButton());
    ASSERT_EQ(fake.sentFor("image").size(), 1u);
    EXPECT_EQ(documents.read("gamePreview.png"), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(window->getPreviewButton()->alpha, 0.0f);
    EXPECT_EQ(window->getPreviewImage()->alpha, 1.0f);
    // The same image is not asked for again; another game's is.
    click(window->getPreviewButton());
    EXPECT_EQ(fake.sentFor("image").size(), 1u);
    click(window->findRow("101"));
    EXPECT_EQ(window->getPreviewButton()->alpha, 1.0f);
    EXPECT_EQ(window->getPreviewImage()->alpha, 0.0f);
    click(window->getPreviewButton());
    EXPECT_EQ(fake.sentFor("image").size(), 2u);
}

TEST_F(ServerWindowTest, PicturesOfTheThreeTabs)
{
    std::vector<SharedGame> games = numberedGames(6);
    games[0].name = "Granite Spire of the North";
    games[0].ratings = 12;
    games[0].upRatings = 9;
    games[0].downloads = 4821;
    games[2].deviceId = kThisDevice;
    addLocalGame("41", "Sand Castle", 6, true);
    fake.set([&games](FakeSharingServer& f) {
        f.listed = games;
        f.uploaded = {games[2]};
        // Five games a page out of six puts the paging row into the picture of the Download tab.
        f.pageSize = 5;
    });
    // Paints a known background first. The check at the end compares the selected row with this
    // colour to make sure that something was drawn over it.
    fill(0x203040, 0.0f, 0.0f, 480.0f, 320.0f);
    openWindow();
    const std::string folder = CV_WINDOW_PICTURES_DIR;
    const Picture download = drawAndSavePicture(folder, "sharing-download.png");
    selectTab(1);
    drawAndSavePicture(folder, "sharing-upload.png");
    selectTab(2);
    drawAndSavePicture(folder, "sharing-uploaded.png");
    // The selected row of the Download tab shows the selected blue.
    EXPECT_NE(pixelUnder(download, window, 20.0f, 20.0f), rgb(0x203040));
}

}  // namespace
