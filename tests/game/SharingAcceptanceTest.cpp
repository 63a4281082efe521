// Fortress sharing against the real cindervale-server on 127.0.0.1: a saved
// game made by the game's tool goes up as the game's own multipart, is listed in
// pages, searched, sorted, downloaded byte for byte, rated once per device and
// deleted only by its uploader; bad input is refused with its message and
// changes nothing stored; a restart on the same data folder keeps everything.
#include <gtest/gtest.h>

#include <httplib.h>

#include <dirent.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "game/progress/SharedGameRecord.h"
#include "tests/game/SharingServerRun.h"
#include "velmar/io/Data.h"
#include "velmar/io/Files.h"
#include "velmar/platform/ios/IOSPluginNetworking.h"
#include "velmar/platform/linux/HttpTransfer.h"
#include "velmar/services/INetworking.h"

namespace {

using namespace sharing_run;
using program_run::readBytes;
using program_run::readText;

constexpr char kDeviceA[] = "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0";
constexpr char kDeviceB[] = "9a8b7c6d-5e4f-4031-9231-b4c5d6e7f809";

struct Reply {
    int status = 0;
    std::string body;
    Data json;
    bool ok = false;  // read as one object
    bool succeeded() const { return status == 200 && ok && sharingReplySucceeded(json); }
    std::string message() const { return sharingReplyMessage(json); }
    std::vector<SavedGameInfo> games() const
    {
        std::vector<SavedGameInfo> out;
        if (!json.has("games"))
            return out;
        Data list = json.children.at("games");
        for (int i = 0; i < list.count(); ++i) {
            SavedGameInfo game;
            if (readSharedGameRecord(list.element(i), game))
                out.push_back(game);
        }
        return out;
    }
};

// The game's side of the protocol: requests built by the game's HTTP plug-in
// (form or multipart, signed as it signs), sent by an HTTP client of the test.
class GameSide {
public:
    explicit GameSide(int port) : port(port) {}

    HttpTransferRequest build(const std::string& urlOrAction, const std::map<std::string, std::string>& parameters,
                              const std::map<std::string, std::string>& files = {}) const
    {
        NetworkingRequest request;
        request.url = urlOrAction.rfind("http", 0) == 0 ? urlOrAction : base() + urlOrAction;
        request.parameters = parameters;
        request.files = files;
        HttpTransferRequest transfer;
        std::string reason;
        EXPECT_TRUE(IOSPluginNetworking::buildTransfer(request, transfer, reason)) << reason;
        return transfer;
    }

    Reply send(const HttpTransferRequest& transfer) const
    {
        const std::string origin = "http://127.0.0.1:" + std::to_string(port);
        std::string contentType;
        httplib::Headers headers;
        for (const auto& [name, value] : transfer.headers)
            if (name == "Content-Type")
                contentType = value;
            else if (name != "Content-Length")
                headers.emplace(name, value);
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        const std::string path = transfer.url.substr(origin.size());
        auto result = transfer.method == "GET" ? client.Get(path, headers)
                                               : client.Post(path, headers, transfer.body, contentType);
        Reply reply;
        if (!result)
            return reply;
        reply.status = result->status;
        reply.body = result->body;
        if (!reply.body.empty() && reply.body.front() == '{')
            reply.json = readSharingReply(reply.body, reply.ok);
        return reply;
    }

    Reply post(const std::string& urlOrAction, const std::map<std::string, std::string>& parameters,
               const std::map<std::string, std::string>& files = {}) const
    {
        return send(build(urlOrAction, parameters, files));
    }

    // get_put, then the upload of the saved game `id` of the documents folder.
    Reply upload(const std::string& id, const std::string& name, const std::string& device) const
    {
        const Reply link = post("get_put", {});
        EXPECT_TRUE(link.succeeded()) << link.body;
        const std::string url = link.json.has("result") ? link.json.children.at("result").text : std::string();
        EXPECT_EQ(url.rfind(base() + "put/", 0), 0u) << url;
        return post(url, putFields(name, device),
                    {{"file", "game" + id + ".dat"}, {"image", "game" + id + ".png"}});
    }

    static std::map<std::string, std::string> putFields(const std::string& name, const std::string& device)
    {
        return {{"version", "6"},      {"mode", "2"},          {"name", name},
                {"description", "A sandbox fortress."},        {"author", "Ada"},
                {"deviceId", device},  {"level", "1"},         {"terrainMapType", "2"},
                {"blockCount", "180000"}};
    }

    Reply list(const std::string& filter, int page, const std::map<std::string, std::string>& search = {}) const
    {
        std::map<std::string, std::string> fields = {{"mode", "2"}, {"page", std::to_string(page)}, {"filter", filter}};
        fields.insert(search.begin(), search.end());
        return post("list", fields);
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port) + "/cindervale/client/"; }

private:
    int port;
};

std::vector<std::string> keysOf(const std::vector<SavedGameInfo>& games)
{
    std::vector<std::string> keys;
    for (const SavedGameInfo& game : games)
        keys.push_back(game.sharingKey);
    return keys;
}

size_t filesIn(const std::string& dir)
{
    size_t count = 0;
    if (DIR* listing = opendir(dir.c_str())) {
        while (dirent* entry = readdir(listing))
            count += entry->d_name[0] != '.' ? 1 : 0;
        closedir(listing);
    }
    return count;
}

// Every game listed by date, page after page.
std::vector<std::string> everyKey(const GameSide& game)
{
    std::vector<std::string> keys;
    for (int page = 0; page < 50; ++page) {
        const Reply reply = game.list("date", page);
        EXPECT_TRUE(reply.succeeded()) << reply.body;
        const std::vector<std::string> more = keysOf(reply.games());
        keys.insert(keys.end(), more.begin(), more.end());
        if (more.empty() || static_cast<int>(more.size()) < reply.json.children.at("pageSize").intValue)
            break;
    }
    return keys;
}

class SharingAcceptanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        work = local_session::newRunDirectory(CV_TEST_WORK_DIR);
        ASSERT_FALSE(work.empty());
        savedDocuments = documentsDirectory;
    }
    void TearDown() override { documentsDirectory = savedDocuments; }

    // A saved game and its picture made by the game's tool, the documents
    // folder of this process pointed at them for the uploads.
    std::string makeFixture()
    {
        const std::string id = "17990000001";
        EXPECT_TRUE(makeToolSavedGame(CV_TOOL_PROGRAM, work, id, work + "/fixture.log"))
            << readText(work + "/fixture.log");
        documentsDirectory = work + "/";
        return id;
    }

    std::string work;
    std::string savedDocuments;
};

TEST_F(SharingAcceptanceTest, UploadsAreListedInPagesSearchedDownloadedRatedAndDeletedOnlyByTheirUploader)
{
    const std::string id = makeFixture();
    ASSERT_FALSE(id.empty());
    const std::vector<uint8_t> gameBytes = readBytes(documentsDirectory + "game" + id + ".dat");
    const std::vector<uint8_t> pictureBytes = readBytes(documentsDirectory + "game" + id + ".png");
    ASSERT_GT(gameBytes.size(), 521u);
    ASSERT_GT(pictureBytes.size(), 8u);

    SharingServer server;
    const std::string data = work + "/server-data";
    ASSERT_TRUE(server.start(CV_SERVER_PROGRAM, data, work + "/server.log", {"--sharing-page-size", "2"}))
        << server.output();
    const GameSide game(server.port());

    // Three uploads, two of device A, one of device B; each answers its record.
    const std::vector<std::pair<std::string, const char*>> uploads = {
        {"Ember Keep", kDeviceA}, {"Frost_Hold 100%", kDeviceA}, {"Ash Tower", kDeviceB}};
    std::map<std::string, SavedGameInfo> byName;
    for (const auto& [name, device] : uploads) {
        const Reply put = game.upload(id, name, device);
        ASSERT_TRUE(put.succeeded()) << put.body;
        const std::vector<SavedGameInfo> record = put.games();
        ASSERT_EQ(record.size(), 1u) << put.body;
        EXPECT_EQ(record[0].name, name);
        EXPECT_EQ(record[0].version, 6);
        EXPECT_EQ(record[0].mode, 2);
        EXPECT_EQ(record[0].deviceId, device);
        byName[name] = record[0];
    }

    // Pages of two: a full first page, then the rest, no game twice.
    const Reply first = game.list("date", 0);
    ASSERT_TRUE(first.succeeded()) << first.body;
    EXPECT_EQ(first.json.children.at("pageSize").intValue, 2);
    const Reply second = game.list("date", 1);
    ASSERT_TRUE(second.succeeded()) << second.body;
    std::vector<std::string> listed = keysOf(first.games());
    ASSERT_EQ(listed.size(), 2u) << first.body;
    ASSERT_EQ(second.games().size(), 1u) << second.body;
    listed.push_back(second.games()[0].sharingKey);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), 3u);
    // Newest first; the listing does not hand out the uploader's device.
    EXPECT_EQ(first.games()[0].name, "Ash Tower");
    EXPECT_EQ(first.games()[0].deviceId, "");

    // Download: the saved game's bytes, counted; the picture at its address.
    const SavedGameInfo& frost = byName["Frost_Hold 100%"];
    const Reply bytes = game.post("download", {{"key", frost.sharingKey}});
    ASSERT_EQ(bytes.status, 200);
    EXPECT_EQ(std::vector<uint8_t>(bytes.body.begin(), bytes.body.end()), gameBytes);
    ASSERT_FALSE(frost.imageAddress.empty());
    const Reply picture = game.post(frost.imageAddress, {});
    EXPECT_EQ(std::vector<uint8_t>(picture.body.begin(), picture.body.end()), pictureBytes);
    const Reply byDownloads = game.list("downloads", 0);
    ASSERT_FALSE(byDownloads.games().empty()) << byDownloads.body;
    EXPECT_EQ(byDownloads.games()[0].sharingKey, frost.sharingKey);
    EXPECT_EQ(byDownloads.games()[0].downloads, 1);

    // Searches: by name without case, "_" and "%" taken literally; by id.
    struct Search {
        std::map<std::string, std::string> fields;
        std::vector<std::string> names;
    };
    const std::vector<Search> searches = {
        {{{"filter", "name"}, {"param", "frost_"}}, {"Frost_Hold 100%"}},
        {{{"filter", "name"}, {"param", "e_"}}, {}},
        {{{"filter", "name"}, {"param", "%"}}, {"Frost_Hold 100%"}},
        {{{"filter", "name"}, {"param", "KEEP"}}, {"Ember Keep"}},
        {{{"filter", "key"}, {"key", byName["Ash Tower"].sharingKey}}, {"Ash Tower"}},
    };
    for (const Search& search : searches) {
        std::map<std::string, std::string> fields = search.fields;
        const std::string filter = fields["filter"];
        fields.erase("filter");
        const Reply found = game.list(filter, 0, fields);
        SCOPED_TRACE(found.body);
        ASSERT_TRUE(found.succeeded());
        std::vector<std::string> names;
        for (const SavedGameInfo& one : found.games())
            names.push_back(one.name);
        EXPECT_EQ(names, search.names);
    }

    // Rating: once per device and game; the rating shows in the listing.
    const SavedGameInfo& ember = byName["Ember Keep"];
    const Reply rated = game.post("rate", {{"key", ember.sharingKey}, {"rating", "1"}, {"ratings", "0"},
                                           {"deviceId", kDeviceB}});
    EXPECT_TRUE(rated.succeeded()) << rated.body;
    const Reply again = game.post("rate", {{"key", ember.sharingKey}, {"rating", "0"}, {"ratings", "1"},
                                           {"deviceId", kDeviceB}});
    EXPECT_FALSE(again.succeeded());
    EXPECT_EQ(again.message(), "You have already rated this game.");
    const Reply byRating = game.list("rating", 0);
    ASSERT_FALSE(byRating.games().empty()) << byRating.body;
    EXPECT_EQ(byRating.games()[0].sharingKey, ember.sharingKey);
    EXPECT_EQ(byRating.games()[0].ratings, 1);
    EXPECT_EQ(byRating.games()[0].ratingPercent, 100);

    // Per device: each sees its own uploads, with the upload limit.
    const Reply ownA = game.post("list_uploaded", {{"mode", "2"}, {"deviceId", kDeviceA}, {"page", "0"}});
    ASSERT_TRUE(ownA.succeeded()) << ownA.body;
    EXPECT_EQ(ownA.games().size(), 2u);
    EXPECT_EQ(ownA.json.children.at("result").text, "20");

    // Deleting: refused for another device's game, done for one's own.
    const Reply refused = game.post("delete", {{"key", ember.sharingKey}, {"deviceId", kDeviceB}});
    EXPECT_FALSE(refused.succeeded());
    EXPECT_EQ(refused.message(), "You can only delete your own games.");
    EXPECT_EQ(everyKey(game).size(), 3u);
    const Reply deleted = game.post("delete", {{"key", ember.sharingKey}, {"deviceId", kDeviceA}});
    EXPECT_TRUE(deleted.succeeded()) << deleted.body;
    const std::vector<std::string> left = everyKey(game);
    EXPECT_EQ(left.size(), 2u);

    // A restart on the same folder keeps every upload and its files.
    EXPECT_EQ(server.stop(), 0) << server.output();
    ASSERT_TRUE(server.start(CV_SERVER_PROGRAM, data, work + "/server-again.log", {"--sharing-page-size", "2"}))
        << server.output();
    const GameSide restarted(server.port());
    EXPECT_EQ(everyKey(restarted), left);
    const Reply kept = restarted.post("download", {{"key", frost.sharingKey}});
    EXPECT_EQ(std::vector<uint8_t>(kept.body.begin(), kept.body.end()), gameBytes);
    EXPECT_EQ(server.stop(), 0) << server.output();
    // The signing key never reaches the server's output.
    EXPECT_EQ(readText(work + "/server.log").find("cv-sign-2026-k7q3x"), std::string::npos);
}

TEST_F(SharingAcceptanceTest, BadInputIsRefusedWithItsMessageAndNothingIsStored)
{
    const std::string id = makeFixture();
    ASSERT_FALSE(id.empty());
    const size_t gameSize = readBytes(documentsDirectory + "game" + id + ".dat").size();

    SharingServer server;
    const std::string data = work + "/server-data";
    // The game file may be a little smaller than the fixture's.
    ASSERT_TRUE(server.start(CV_SERVER_PROGRAM, data, work + "/server.log",
                             {"--sharing-max-upload", std::to_string(gameSize - 1)}))
        << server.output();
    const GameSide game(server.port());
    auto stored = [&] {
        return std::to_string(everyKey(game).size()) + " listed, " + std::to_string(filesIn(data + "/games")) +
               " games, " + std::to_string(filesIn(data + "/images")) + " images";
    };
    const std::string before = stored();
    ASSERT_EQ(before, "0 listed, 0 games, 0 images");

    auto link = [&] {
        const Reply reply = game.post("get_put", {});
        return reply.json.has("result") ? reply.json.children.at("result").text : std::string();
    };
    const std::map<std::string, std::string> files = {{"file", "game" + id + ".dat"}, {"image", "game" + id + ".png"}};

    struct Refusal {
        const char* what;
        HttpTransferRequest request;
        const char* message;  // empty: any refusal
    };
    std::vector<Refusal> refusals;
    // The saved game over the server's limit.
    refusals.push_back({"oversize", game.build(link(), GameSide::putFields("Big Keep", kDeviceA), files), ""});
    // A signature that is not the game's, and none at all.
    {
        HttpTransferRequest spoilt = game.build("list", {{"mode", "2"}, {"page", "0"}, {"filter", "date"}});
        const size_t at = spoilt.body.find("quenmarshKey=");
        spoilt.body[at + 13] = spoilt.body[at + 13] == '0' ? '1' : '0';
        refusals.push_back({"bad signature", spoilt, "The request's signature is not valid."});
        HttpTransferRequest unsigned_ = spoilt;
        unsigned_.body = "mode=2&page=0&filter=date";
        refusals.push_back({"no signature", unsigned_, "The request is not signed."});
        HttpTransferRequest forged = game.build("delete", {{"key", "1"}, {"deviceId", kDeviceA}});
        forged.body.replace(forged.body.find("deviceId="), 9 + std::string(kDeviceA).size(),
                            std::string("deviceId=") + kDeviceB);
        refusals.push_back({"changed field", forged, "The request's signature is not valid."});
    }
    // A multipart cut short: half of its body.
    {
        std::map<std::string, std::string> fields = GameSide::putFields("Half Keep", kDeviceA);
        HttpTransferRequest cut = game.build(link(), fields, {{"image", "game" + id + ".png"}});
        cut.body.resize(cut.body.size() / 2);
        refusals.push_back({"truncated multipart", cut, ""});
    }
    // Hostile search texts.
    const std::string tooLong(65, 'a');
    for (const std::string& text : {std::string("' OR 1=1; DROP TABLE games; --"), tooLong, std::string("a\x01b"),
                                   std::string("\"}],\"success\":1")})
        refusals.push_back({"hostile search",
                            game.build("list", {{"mode", "2"}, {"page", "0"}, {"filter", "name"}, {"param", text}}),
                            ""});
    refusals.push_back({"unknown action", game.build("drop", {}), "Unknown request."});
    refusals.push_back({"page not a number", game.build("list", {{"mode", "2"}, {"page", "1x"}, {"filter", "date"}}),
                        ""});

    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        const Reply reply = game.send(refusal.request);
        if (std::string(refusal.what) == "hostile search" && reply.succeeded()) {
            // A search text the server takes finds nothing and runs no SQL of its own.
            EXPECT_TRUE(reply.games().empty()) << reply.body;
        } else {
            EXPECT_FALSE(reply.succeeded()) << reply.body;
            EXPECT_TRUE(reply.status == 200 || reply.status == 413) << reply.status;
            if (reply.ok || reply.status == 200) {
                EXPECT_TRUE(reply.json.has("message")) << reply.body;
                EXPECT_FALSE(reply.message().empty()) << reply.body;
            }
            if (refusal.message[0] != '\0') {
                EXPECT_EQ(reply.message(), refusal.message) << reply.body;
            }
        }
        EXPECT_EQ(stored(), before);
    }
    // The server is still there and takes a good request.
    EXPECT_TRUE(game.list("date", 0).succeeded());
    EXPECT_EQ(server.stop(), 0) << server.output();
}


// ---- through the game's windows: --script, two profiles ------------------------------

// Where the menu and the sharing window are drawn at 1280 x 720, in surface
// points from the top left.
constexpr int kTitlePlay[] = {463, 230};
constexpr int kSandbox[] = {393, 419};
constexpr int kModePlay[] = {762, 410};
constexpr int kUploadDownloadRow[] = {397, 170};
constexpr int kUploadTab[] = {638, 40};
constexpr int kUploadedTab[] = {868, 40};
constexpr int kUploadButton[] = {741, 370};
constexpr int kLoadMoreRow[] = {420, 266};
constexpr int kDownloadButton[] = {741, 425};

// Timed input from the saved-games screen's sharing row onwards, each press
// with the button it is meant for.
class Script {
public:
    Script& tap(const int (&at)[2], const std::string& button, int wait)
    {
        text += "at " + std::to_string(frame) + " tap " + std::to_string(at[0]) + " " + std::to_string(at[1]) + "\n";
        buttons.push_back(button);
        frame += wait;
        return *this;
    }
    Script& key(const char* name, int wait)
    {
        text += "at " + std::to_string(frame) + " key " + name + " down\nat " + std::to_string(frame + 2) + " key " +
                name + " up\n";
        frame += wait;
        return *this;
    }
    Script& screenshot(const std::string& path)
    {
        text += "at " + std::to_string(frame) + " screenshot " + path + "\n";
        frame += 4;
        return *this;
    }
    // Title -> Play -> Sandbox -> Play -> "Upload/Download": the sharing
    // window opens on its Download tab.
    Script& openSharingWindow()
    {
        return tap(kTitlePlay, "Play", 70).tap(kSandbox, "Sandbox", 20).tap(kModePlay, "Play", 70)
            .tap(kUploadDownloadRow, "Upload/Download", 90);
    }
    void write(const std::string& path) const { std::ofstream(path) << text; }
    int frames() const { return frame + 40; }

    // Empty when every press landed on its button; else what each did.
    std::string pressProblems(const std::string& log) const
    {
        std::vector<std::string> presses;
        std::istringstream lines(log);
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind("script press ", 0) == 0)
                presses.push_back(line);
        std::string problems;
        for (size_t i = 0; i < buttons.size(); ++i)
            if (i >= presses.size() || presses[i].find("\"" + buttons[i] + "\"") == std::string::npos)
                problems += "press " + std::to_string(i) + " meant for \"" + buttons[i] + "\": " +
                            (i < presses.size() ? presses[i] : std::string("none")) + "\n";
        return problems;
    }

private:
    // Late: content loads on while frames pass.
    int frame = 900;
    std::string text;
    std::vector<std::string> buttons;
};

// `path` relative to the current folder when it lies below it.
std::string relativeToHere(const std::string& path)
{
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr)
        return path;
    const std::string prefix = std::string(here) + "/";
    return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
}

std::vector<std::string> newFiles(const std::vector<std::string>& now, const std::vector<std::string>& before)
{
    std::vector<std::string> added;
    for (const std::string& file : now)
        if (std::find(before.begin(), before.end(), file) == before.end())
            added.push_back(file);
    return added;
}

// Profile "Ada" saves a sandbox fortress with its picture and shares it from
// the sharing window's Upload tab; profile "Bea" of the same data folder finds
// it on the Download tab (a full page of one brings "Load More Games...", and
// the next page is asked for), downloads it as a new saved game of her own and
// plays it, loaded by its name. Pictures of the tabs for a person to look at
// stay in the acceptance's folder.
TEST_F(SharingAcceptanceTest, AFortressSharedFromOneProfileIsFoundAndPlayedFromAnother)
{
    // A relative data folder, as a player may give it: the picture must
    // still be written.
    const std::string data = relativeToHere(work + "/device");
    std::string id;
    // The scripted save is timed by frames; a machine under heavy load may
    // miss a window once.
    for (int attempt = 0; attempt < 3 && id.empty(); ++attempt)
        id = makeSavedGame(CV_PROGRAM, data, "Ada", "Ember Keep", 2, 9, work + "/fixture.log");
    ASSERT_FALSE(id.empty()) << readText(work + "/fixture.log");
    const std::vector<uint8_t> shared = readBytes(data + "/game" + id + ".dat");
    ASSERT_GT(shared.size(), 521u);

    SharingServer server;
    ASSERT_TRUE(server.start(CV_SERVER_PROGRAM, work + "/server-data", work + "/server.log",
                             {"--sharing-page-size", "1"}))
        << server.output();
    const std::string pictures = std::string(CV_TEST_WORK_DIR) + "/";
    const std::string uploadTab = pictures + "sharing-upload-tab.png", uploadedTab = pictures + "sharing-uploaded-tab.png",
                      downloadTab = pictures + "sharing-download-tab.png",
                      downloadTabAfter = pictures + "sharing-download-tab-next-page.png";
    for (const std::string& file : {uploadTab, uploadedTab, downloadTab, downloadTabAfter})
        std::remove(file.c_str());
    auto run = [&](const std::string& player, const Script& script, const std::string& name) {
        script.write(work + "/" + name + ".script");
        const std::string log = work + "/" + name + ".log";
        const int exit = program_run::runCommand(
            {CV_PROGRAM, "--headless", "--size", "1280x720", "--data-dir", data, "--player", player,
             "--content-server", server.origin(), "--frames", std::to_string(script.frames()), "--script",
             work + "/" + name + ".script"},
            log);
        EXPECT_EQ(exit, 0) << readText(log);
        EXPECT_EQ(script.pressProblems(readText(log)), "") << readText(log);
        return readText(log);
    };

    // Ada: the Upload tab lists her saved game; UPLOAD sends it with its picture.
    Script ada;
    ada.openSharingWindow().tap(kUploadTab, "Upload", 70).screenshot(uploadTab);
    ada.tap(kUploadButton, "UPLOAD", 120).tap(kUploadedTab, "Uploaded", 90).screenshot(uploadedTab);
    run("Ada", ada, "ada");
    const GameSide game(server.port());
    const Reply listed = game.list("date", 0);
    ASSERT_TRUE(listed.succeeded()) << listed.body << server.output();
    ASSERT_EQ(listed.games().size(), 1u) << "the upload did not reach the server: " << listed.body;
    const SavedGameInfo online = listed.games()[0];
    EXPECT_EQ(online.name, "Ember Keep");
    EXPECT_EQ(online.mode, 2);
    EXPECT_EQ(online.version, 6);
    EXPECT_EQ(online.terrainMapType, 2);
    EXPECT_EQ(filesIn(work + "/server-data/images"), 1u) << "the picture went up with the game";

    // Bea: the Download tab shows it; "Load More Games..." asks for the next
    // page; DOWNLOAD (past the large-map note) saves it as her own game.
    const std::vector<std::string> before = program_run::savedGameFiles(data);
    Script bea;
    bea.openSharingWindow().screenshot(downloadTab);
    bea.tap(kLoadMoreRow, "Load More Games...", 70).screenshot(downloadTabAfter);
    bea.tap(kDownloadButton, "DOWNLOAD", 40).key("ENTER", 150);
    run("Bea", bea, "bea");
    const std::vector<std::string> added = newFiles(program_run::savedGameFiles(data), before);
    ASSERT_EQ(added.size(), 1u) << "the download made no new saved game";
    EXPECT_EQ(readBytes(added[0]), shared);
    const Reply after = game.list("date", 0);
    ASSERT_EQ(after.games().size(), 1u) << after.body;
    EXPECT_EQ(after.games()[0].downloads, 1);

    // Bea plays it: loaded by its name from her own saved games.
    const std::string trace = work + "/bea-play-trace.txt", playLog = work + "/bea-play.log";
    ASSERT_EQ(program_run::runCommand({CV_PROGRAM, "--headless", "--data-dir", data, "--player", "Bea", "--load",
                                       "Ember Keep", "--frames", "900", "--trace", trace},
                                      playLog),
              0)
        << readText(playLog);
    EXPECT_EQ(readText(playLog).find("no saved game is named"), std::string::npos)
        << "Bea's profile has no metadata of the download\n" << readText(playLog);
    EXPECT_GT(program_run::countLines(readText(trace), ">> finish turn "), 100u) << "the downloaded game did not play";

    // The pictures, each a drawn frame of the window; the next page, empty,
    // took the "Load More Games..." row away.
    for (const std::string& picture : {uploadTab, uploadedTab, downloadTab, downloadTabAfter})
        EXPECT_FALSE(program_run::readScreenshot(picture, 1280, 720).pixels.empty()) << picture;
    const PngImage full = program_run::readScreenshot(downloadTab, 1280, 720);
    const PngImage complete = program_run::readScreenshot(downloadTabAfter, 1280, 720);
    if (!full.pixels.empty() && !complete.pixels.empty()) {
        EXPECT_GT(program_run::changedPixels(full, complete, 210, 232, 630, 300), 420u * 68u / 2u)
            << "the paging row is still drawn after the last page";
    }
    EXPECT_EQ(server.stop(), 0) << server.output();
}

}  // namespace
