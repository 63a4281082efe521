#include <gtest/gtest.h>

#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../../io/DataStoreTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/velmar/platform/ios/net/EngineFrames.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/Object.h"
#include "velmar/io/Files.h"
#include "velmar/platform/ios/IOSPluginNetworking.h"
#include "velmar/services/ServiceSettings.h"

namespace {

// Must equal the key the plug-in signs with when no override is set, since the expected digests
// are computed from it.
constexpr char kKey[] = "cv-sign-2026-k7q3x";
// Must equal the plug-in's own boundary: multipart bodies are compared byte for byte, and the
// framing cases plant it inside values and files.
constexpr char kBoundary[] = "0xVQhTmLbOuNdArY";

// What the loopback server was sent.
struct Received {
    std::string method;
    std::string target;
    std::string path;
    httplib::Headers headers;
    std::string body;
    httplib::MultipartFormDataMap parts;

    // A missing header gives "(none)", which a failed comparison shows as different from a header
    // that is present but empty.
    std::string header(const std::string& name) const
    {
        auto found = headers.find(name);
        return found != headers.end() ? found->second : std::string("(none)");
    }
};

// A real HTTP server on 127.0.0.1 in a thread of the test.
class LoopbackServer {
public:
    LoopbackServer()
    {
        // One handler serves both GET and POST and picks its answer by path. The request is
        // recorded before the answer is made, so a client that has its response can rely on
        // finding the entry in requests().
        auto record = [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard<std::mutex> hold(mutex);
                received.push_back({request.method, request.target, request.path, request.headers, request.body,
                                    request.files});
            }
            if (request.path == "/missing") {
                response.status = 404;
                response.set_content("missing", "text/plain");
            } else if (request.path == "/silent") {
                std::unique_lock<std::mutex> hold(mutex);
                // Waiting gives up the mutex, so other requests are still recorded while this one
                // hangs. The flag is tested again after each wake-up, which covers spurious ones.
                released.wait(hold, [this] { return releaseSilent; });
            } else if (request.path == "/file") {
                // The length is given because the body holds a zero byte; without it the string
                // would end after the first four bytes instead of seven.
                response.set_content(std::string("\x89PNG\0\1\2", 7), "image/png");
            } else {
                response.set_content("ok body", "text/plain");
            }
        };
        http.server.Get(R"(/.*)", record);
        http.server.Post(R"(/.*)", record);
        http.start();
    }
    // Lets the /silent handlers go before the server is stopped, as a handler still waiting would
    // keep its server thread blocked. The flag is set under the mutex, so a handler between its
    // test and its wait cannot miss the wake-up.
    ~LoopbackServer()
    {
        {
            std::lock_guard<std::mutex> hold(mutex);
            releaseSilent = true;
        }
        released.notify_all();
        http.stop();
    }
    std::string url(const std::string& path) const { return http.origin() + path; }
    int portNumber() const { return http.port(); }
    // Returns a copy made under the lock, so the test can read it while server threads go on
    // adding entries.
    std::vector<Received> requests()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return received;
    }

private:
    std::mutex mutex;
    std::condition_variable released;
    bool releaseSilent = false;
    std::vector<Received> received;
    // Declared last and so destroyed first, while the mutex, the condition variable and the list
    // its handlers use still exist.
    LoopbackHttpServer http;
};

// Passes one connection's bytes on to the server and keeps those sent to it,
// so that a test sees what went over the wire before the server read it.
class WireRecorder {
public:
    explicit WireRecorder(int upstreamPort) : upstream(upstreamPort)
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        // Port 0 lets the system pick a free port, which getsockname reads back for url().
        // Listening starts before the thread does, so a client that connects early waits in the
        // queue.
        sockaddr_in address = loopback(0);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 1);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        // Started at the end of the body, when the members declared after the thread, which
        // relay() also uses, have been constructed.
        thread = std::thread([this] { relay(); });
    }
    // relay() polls in slices of 20 ms and so notices the flag soon. The listener is closed after
    // the join, so that the thread never polls a descriptor that is already closed.
    ~WireRecorder()
    {
        stop = true;
        thread.join();
        close(listener);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    std::string sent()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return toServer;
    }

private:
    static sockaddr_in loopback(int portNumber)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(portNumber));
        return address;
    }
    // Waits for one client, opens a connection to the real server, and copies bytes both ways
    // until one side closes or the recorder is destroyed. A second client is not accepted, so one
    // recorder serves one connection.
    void relay()
    {
        pollfd waiting{listener, POLLIN, 0};
        while (!stop && poll(&waiting, 1, 20) <= 0) {
        }
        if (stop)
            return;
        int client = accept(listener, nullptr, nullptr);
        int server = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(upstream);
        connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address);
        pollfd both[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        char buffer[4096];
        while (!stop) {
            if (poll(both, 2, 20) <= 0)
                continue;
            // Tests for any event, not just readable data: a hang-up or an error also leads to the
            // read, whose result of 0 or less ends the loop.
            if (both[0].revents) {
                ssize_t count = read(client, buffer, sizeof buffer);
                if (count <= 0)
                    break;
                {
                    // The bytes are kept before they are passed on, so once the server has
                    // answered a request, sent() holds what it answered. The lock covers the
                    // append alone and not the write, which may block.
                    std::lock_guard<std::mutex> hold(mutex);
                    toServer.append(buffer, static_cast<size_t>(count));
                }
                write(server, buffer, static_cast<size_t>(count));
            }
            if (both[1].revents) {
                ssize_t count = read(server, buffer, sizeof buffer);
                if (count <= 0)
                    break;
                write(client, buffer, static_cast<size_t>(count));
            }
        }
        close(client);
        close(server);
    }

    int upstream;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    std::thread thread;
    std::mutex mutex;
    std::string toServer;
};

struct Heard {
    int32_t code = 0;
    int32_t requestId = 0;
    std::string url;
    bool hasData = false;
    std::string data;
    // Stays at -1 when the event carries no size, which keeps that case apart from a body of 0
    // bytes.
    int32_t dataSize = -1;
    // Looked up while the event is being handled, so true proves that the file was on disk before
    // the event and not merely by the end of the test.
    bool savedFileThere = false;
};

// Listens on the service (data events) and on single requests (plain events).
class Recorder : public Object {
public:
    void listenTo(EventDispatcher* target)
    {
        // Registers for the whole range of codes between the two named ones, so it relies on the
        // request's event codes being consecutive, with the response first and the failure last.
        for (int32_t code = NetworkingRequest::kResponseEvent; code <= NetworkingRequest::kFailedEvent; ++code)
            target->addEventListener(code, FunctorWrapper(this, &Recorder::onEvent));
    }
    void onEvent(Event* event = nullptr)
    {
        // A plain event has no value maps, so its type alone is kept and the cast below is reached
        // by data events only.
        if (!event->isDataEvent()) {
            requestCodes.push_back(event->type);
            return;
        }
        auto* data = static_cast<DataEvent*>(event);
        Heard heard;
        heard.code = data->type;
        heard.requestId = data->intValues["requestId"];
        heard.url = data->stringValues["url"];
        // Presence is noted apart from the text, so that a body withheld can be told from an empty
        // one.
        heard.hasData = data->stringValues.count("data") != 0;
        if (heard.hasData)
            heard.data = data->stringValues["data"];
        if (data->intValues.count("dataSize"))
            heard.dataSize = data->intValues["dataSize"];
        heard.savedFileThere = !watchedFile.empty() && documentExists(watchedFile);
        events.push_back(heard);
    }
    // A request ends with either of two codes, finished or failed; response, data and progress
    // events do not count as an end.
    bool heardFinal(int32_t requestId) const
    {
        for (const Heard& heard : events)
            if (heard.requestId == requestId &&
                (heard.code == NetworkingRequest::kFinishedEvent || heard.code == NetworkingRequest::kFailedEvent))
                return true;
        return false;
    }
    std::vector<int32_t> codesOf(int32_t requestId) const
    {
        std::vector<int32_t> codes;
        for (const Heard& heard : events)
            if (heard.requestId == requestId)
                codes.push_back(heard.code);
        return codes;
    }
    // Needs at least one recorded event, so call it after a wait has succeeded. The reference
    // points into the vector and holds until the next event is added.
    const Heard& last() const { return events.back(); }

    std::vector<Heard> events;
    std::vector<int32_t> requestCodes;
    std::string watchedFile;
};

class NetworkingPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data store, documents directory, frame rate and current plug-in are process-wide.
        // The old directory and rate are saved before they change, and overrides are cleared so
        // that requests are signed with the key the tests expect.
        setDataManagerIO(new FakeDataIO(log));
        clearAllData();
        clearServiceSettingOverrides();
        previousDocuments = documentsDirectory;
        documentsDirectory = documents.path;
        previousRate = framesPerSecond;
        plugin = new IOSPluginNetworking();
        setNetworking(plugin);
        recorder.listenTo(plugin);
    }
    void TearDown() override
    {
        // The order matters: the recorder is detached while the plug-in still exists, the global
        // pointer is cleared before the object it names is deleted, and the flush comes after the
        // delete so that it also takes what the delete released.
        plugin->removeListenersOfObject(&recorder);
        setNetworking(nullptr);
        delete plugin;
        flushReleasedObjects();
        setFrameRate(static_cast<int32_t>(previousRate));
        documentsDirectory = previousDocuments;
        clearAllData();
        resetDataManagerIO();
    }

    // One frame: the update thread's start (delivery), then the main thread's tick (send, transfer, time-outs).
    void tick() { tickNetworkingFrame(); }
    bool tickUntil(const std::function<bool()>& done) { return tickNetworkingUntil(done); }
    // Until the final event was heard and the request has left the service.
    bool runToEnd(int32_t requestId)
    {
        return tickUntil([&] { return recorder.heardFinal(requestId) && plugin->getRequest(requestId) == nullptr; });
    }

    // The source is each name followed directly by its value, in name order, without separators or
    // escapes: a=1 and q=z would give "a1qz".
    static std::string md5Signature(const std::string& source)
    {
        return RequestSignature::digest(kKey, source);
    }

    FakeDataLog log;
    TemporaryDirectory documents;
    std::string previousDocuments;
    float previousRate = 60.0f;
    // As a member it outlives the plug-in, which TearDown deletes, so connections are dropped
    // before the server stops.
    LoopbackServer server;
    IOSPluginNetworking* plugin = nullptr;
    Recorder recorder;
};

TEST_F(NetworkingPluginTest, ASignedFormArrivesByteForByteAndReportsInOrder)
{
    NetworkingRequest* request =
        plugin->createRequestWithParameters(server.url("/form"), {{"b", "x y&z=/?"}, {"a", "1"}, {"", "left out"}});
    const int32_t id = request->requestId;
    request->headers["X-Extra"] = "one";
    Recorder own;
    own.listenTo(request);

    // The main thread's tick alone, without the update thread's start event that opens a full
    // frame, so the request must still be waiting.
    dispatchGlobalEvent(8);
    EXPECT_EQ(request->getState(), NetworkingRequest::kStateQueued)
        << "not sent in the frame that made it: its creator may still be filling it";
    ASSERT_TRUE(runToEnd(id));

    const std::vector<Received> got = server.requests();
    ASSERT_EQ(got.size(), 1u);
    // Pairs are sorted by name, the one with an empty name is dropped, and the signature comes
    // last. Values are escaped in lower-case hex, so "=" becomes %3d, but the digest is taken over
    // the unescaped text.
    const std::string expected = "a=1&b=x%20y%26z%3d%2f%3f&quenmarshKey=" + md5Signature("a1bx y&z=/?");
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].body, expected);
    EXPECT_EQ(got[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(got[0].header("Content-Length"), std::to_string(expected.size()));
    EXPECT_EQ(got[0].header("X-Extra"), "one");

    const std::vector<int32_t> codes = recorder.codesOf(id);
    // A lower bound, because progress events may stand beside the response, the data and the
    // finish.
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes.back(), NetworkingRequest::kFinishedEvent);
    auto response = std::find(codes.begin(), codes.end(), NetworkingRequest::kResponseEvent);
    auto data = std::find(codes.begin(), codes.end(), NetworkingRequest::kDataReceivedEvent);
    ASSERT_NE(response, codes.end());
    EXPECT_LT(response, data) << "the response comes before its body";
    EXPECT_EQ(std::count(codes.begin(), codes.end(), NetworkingRequest::kResponseEvent), 1);
    EXPECT_EQ(own.requestCodes, codes) << "the request hears its own codes, in the same order";
    const Heard& final = recorder.last();
    EXPECT_EQ(final.url, server.url("/form"));
    EXPECT_EQ(final.data, "ok body");
    EXPECT_EQ(final.dataSize, 7);
    EXPECT_TRUE(plugin->connections.empty());
}

TEST_F(NetworkingPluginTest, GetRequestsCarryTheirFormInTheUrl)
{
    NetworkingRequest* signedGet = plugin->createRequestWithParameters(server.url("/get"), {{"q", "a b/c"}});
    signedGet->requestType = NetworkingRequest::kTypeGet;
    NetworkingRequest* bare = plugin->createRequest(server.url("/empty"));
    bare->requestType = NetworkingRequest::kTypeGet;
    bare->sign = false;
    // Keeps the default type and signing. Having no parameters, its body is the signature pair
    // alone, over an empty source.
    NetworkingRequest* onlySigned = plugin->createRequest(server.url("/post"));
    // Collected before the first tick: all three requests run in the same frames, so a later one
    // may end and leave the plug-in while an earlier one is awaited.
    const int32_t ids[] = {signedGet->requestId, bare->requestId, onlySigned->requestId};
    for (int32_t id : ids)
        ASSERT_TRUE(runToEnd(id));

    // Keyed by path because requests that run side by side may arrive in either order.
    std::map<std::string, Received> byPath;
    for (const Received& r : server.requests())
        byPath[r.path] = r;
    ASSERT_EQ(byPath.size(), 3u);
    EXPECT_EQ(byPath["/get"].method, "GET");
    EXPECT_EQ(byPath["/get"].target, "/get?q=a%20b%2fc&quenmarshKey=" + md5Signature("qa b/c"));
    EXPECT_EQ(byPath["/empty"].method, "GET");
    EXPECT_EQ(byPath["/empty"].target, "/empty?") << "a GET always carries the question mark";
    EXPECT_EQ(byPath["/empty"].header("Content-Length"), "0");
    EXPECT_EQ(byPath["/empty"].body, "");
    EXPECT_EQ(byPath["/post"].body, "quenmarshKey=" + md5Signature("")) << "a signed request without parameters";
}

TEST_F(NetworkingPluginTest, FilesGoAsMultipartEvenWhenAGetWasAskedFor)
{
    // Holds a zero byte, line breaks and the first characters of the boundary after two dashes.
    // Such a partial match must pass as ordinary content. The size less one drops the literal's
    // terminator but keeps the zero inside.
    static const char kContent[] = "\x00\x01 bytes\r\n--0xVQ no boundary\r\nend";
    const std::string content(kContent, sizeof kContent - 1);
    documents.write("upload.bin", content);
    WireRecorder wire(server.portNumber());
    NetworkingRequest* request = plugin->createRequestWithParameters(wire.url("/upload"), {{"title", "Keep"}});
    request->requestType = NetworkingRequest::kTypeGet;
    request->files["file"] = "upload.bin";
    request->files["shot"] = "absent.png";
    const std::string digest = md5Signature("titleKeep");
    const std::string crlf = "\r\n";
    // Parameters come first, then the signature, then the files in name order. The digest covers
    // the title pair and not the files, and the absent file still gets its headers, followed by an
    // empty body.
    const std::string expected = std::string("--") + kBoundary + crlf +                                      //
                                 "Content-Disposition: form-data; name=\"title\"" + crlf + crlf + "Keep" + crlf +  //
                                 "--" + kBoundary + crlf +                                                    //
                                 "Content-Disposition: form-data; name=\"quenmarshKey\"" + crlf + crlf + digest +
                                 crlf + "--" + kBoundary + crlf +  //
                                 "Content-Disposition: form-data; name=\"file\"; filename=\"upload.bin\"" + crlf +
                                 "Content-Type: application/octet-stream" + crlf + crlf + content +  //
                                 crlf + "--" + kBoundary + crlf +                                    //
                                 "Content-Disposition: form-data; name=\"shot\"; filename=\"absent.png\"" + crlf +
                                 "Content-Type: application/octet-stream" + crlf + crlf +  //
                                 crlf + "--" + kBoundary + "--" + crlf;

    HttpTransferRequest transfer;
    std::string reason;
    // Builds the transfer without sending it, so that a wrong layout shows here and a fault in
    // sending shows in the wire check below.
    ASSERT_TRUE(IOSPluginNetworking::buildTransfer(*request, transfer, reason)) << reason;
    EXPECT_EQ(transfer.method, "POST");
    EXPECT_EQ(transfer.url, wire.url("/upload")) << "no query: the form is in the body";
    EXPECT_EQ(transfer.body, expected);

    ASSERT_TRUE(runToEnd(request->requestId));
    const std::string wireBytes = wire.sent();
    // The first blank line ends the HTTP head and the body starts four bytes later. The parts
    // contain blank lines too, so the first match is the one that counts.
    const size_t headEnd = wireBytes.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    EXPECT_EQ(wireBytes.substr(headEnd + 4), expected) << "the body as it went to the server";
    const std::vector<Received> got = server.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].target, "/upload");
    EXPECT_EQ(got[0].header("Content-Type"), std::string("multipart/form-data; boundary=") + kBoundary);
    EXPECT_EQ(got[0].header("Content-Length"), std::to_string(expected.size()));
    // The server's own reading of the parts agrees with the layout.
    ASSERT_EQ(got[0].parts.size(), 4u);
    EXPECT_EQ(got[0].parts.find("title")->second.content, "Keep");
    EXPECT_EQ(got[0].parts.find("quenmarshKey")->second.content, digest);
    const httplib::MultipartFormData& file = got[0].parts.find("file")->second;
    EXPECT_EQ(file.filename, "upload.bin");
    EXPECT_EQ(file.content_type, "application/octet-stream");
    EXPECT_EQ(file.content, content);
    EXPECT_EQ(got[0].parts.find("shot")->second.content, "") << "an unreadable file adds no bytes";
    EXPECT_EQ(recorder.last().code, NetworkingRequest::kFinishedEvent);
}

TEST_F(NetworkingPluginTest, PartsThatCannotBeFramedFailTheRequestUnsent)
{
    documents.write("plain.bin", "plain");
    // A full delimiter line inside the file, which a reader of the body would take for the end of
    // the part.
    documents.write("framed.bin", std::string("a\r\n--") + kBoundary + "\r\nb");
    struct Case {
        const char* what;
        std::map<std::string, std::string> parameters;
        std::map<std::string, std::string> files;
    };
    // Each case has a single fault and at least one file, since files are what make the request
    // multipart. The name with a line feed matches no file, but absence alone does not fail a
    // request, as the test above shows, so the name must be the cause.
    const Case cases[] = {
        {"a quote in a parameter's name", {{"na\"me", "v"}}, {{"file", "plain.bin"}}},
        {"a line break in a parameter's name", {{"a\r\nX-Injected: 1", "v"}}, {{"file", "plain.bin"}}},
        {"a quote in a part name", {}, {{"fi\"le", "plain.bin"}}},
        {"a line feed in a file name", {}, {{"file", "plain\n.bin"}}},
        {"the boundary in a value", {{"v", std::string("x--") + kBoundary}}, {{"file", "plain.bin"}}},
        {"the boundary in a file", {}, {{"file", "framed.bin"}}},
    };
    for (const Case& c : cases) {
        NetworkingRequest* request = plugin->createRequestWithParameters(server.url("/upload"), c.parameters);
        request->files = c.files;
        const int32_t id = request->requestId;
        ASSERT_TRUE(runToEnd(id)) << c.what;
        // The failure is the sole event: no progress or response comes before it, because the
        // request is refused while it is being built.
        EXPECT_EQ(recorder.codesOf(id), std::vector<int32_t>{NetworkingRequest::kFailedEvent}) << c.what;
    }
    EXPECT_TRUE(server.requests().empty()) << "nothing was sent";
    // The same parts without the faults go through.
    NetworkingRequest* fine = plugin->createRequestWithParameters(server.url("/upload"), {{"name", "v"}});
    fine->files["file"] = "plain.bin";
    ASSERT_TRUE(runToEnd(fine->requestId));
    EXPECT_EQ(recorder.last().code, NetworkingRequest::kFinishedEvent);
}

TEST_F(NetworkingPluginTest, ErrorsRefusedConnectionsAndSavedBodies)
{
    NetworkingRequest* missing = plugin->createRequest(server.url("/missing"));
    const int32_t missingId = missing->requestId;
    ASSERT_TRUE(runToEnd(missingId));
    // A 404 is a complete exchange that still counts as a failure. The last code is compared, as
    // the response and its body may be reported first.
    EXPECT_EQ(recorder.codesOf(missingId).back(), NetworkingRequest::kFailedEvent) << "status 404";
    EXPECT_EQ(recorder.last().data, "missing") << "the body of a failure is given too";
    EXPECT_EQ(recorder.last().dataSize, -1);

    // A port nobody listens on.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at 0 for bind to choose. The socket never listens and is closed before the
    // request is made, so a connection to that port is refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    NetworkingRequest* refused =
        plugin->createRequest("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x");
    const int32_t refusedId = refused->requestId;
    ASSERT_TRUE(runToEnd(refusedId));
    EXPECT_EQ(recorder.codesOf(refusedId), std::vector<int32_t>{NetworkingRequest::kFailedEvent});

    NetworkingRequest* unspoken = plugin->createRequest("file:///etc/passwd");
    ASSERT_TRUE(runToEnd(unspoken->requestId));
    EXPECT_EQ(recorder.last().code, NetworkingRequest::kFailedEvent) << "only http and https are spoken";
    EXPECT_EQ(recorder.last().data, "");

    NetworkingRequest* file = plugin->createRequest(server.url("/file"));
    file->responseKind = NetworkingRequest::kResponseBinary;
    file->savePath = "download.png";
    const int32_t fileId = file->requestId;
    Recorder own;
    own.listenTo(file);
    // Set just before this request runs, so the events of the earlier requests did not look for
    // the file.
    recorder.watchedFile = "download.png";
    ASSERT_TRUE(runToEnd(fileId));
    const Heard& done = recorder.last();
    EXPECT_EQ(done.code, NetworkingRequest::kFinishedEvent);
    EXPECT_FALSE(done.hasData) << "a binary body is not given as text";
    EXPECT_EQ(done.dataSize, 7);
    EXPECT_TRUE(done.savedFileThere) << "the file is written before the event";
    // All seven bytes are compared, including the zero in the middle, which shows that the body
    // was not handled as a C string.
    EXPECT_EQ(documents.read("download.png"), std::string("\x89PNG\0\1\2", 7));
    EXPECT_EQ(own.requestCodes.back(), NetworkingRequest::kFinishedEvent);
}

TEST_F(NetworkingPluginTest, ASilentServerTimesOutAfterTheFloorAndZeroNeverTimesOut)
{
    // Time is counted in main-thread ticks: at 20 a second, 15 seconds are 300 ticks.
    setFrameRate(20);
    NetworkingRequest* shortOne = plugin->createRequest(server.url("/silent"));
    shortOne->timeout = 5.0f;
    NetworkingRequest* never = plugin->createRequest(server.url("/silent"));
    never->timeout = 0.0f;
    const int32_t shortId = shortOne->requestId;
    const int32_t neverId = never->requestId;
    // Both requests must have reached the server before counting starts, so the ticks spent on
    // connecting are not counted below.
    ASSERT_TRUE(tickUntil([&] { return server.requests().size() == 2; }));
    int32_t ticks = 0;
    // The cap of 400 ends the loop if the time-out never comes; the checks after it then report
    // that.
    while (!recorder.heardFinal(shortId) && ticks < 400) {
        tick();
        ++ticks;
    }
    EXPECT_TRUE(recorder.heardFinal(shortId));
    // The floor is 15 x 20 = 300 ticks, and up to 20 of them may have passed before counting
    // began. Without the floor, 5 s would have ended after about 100 ticks.
    EXPECT_GE(ticks, 280) << "a time-out of 5 s still waits the 15 s floor";
    EXPECT_LE(ticks, 305);
    // Only the upload of the signed form was heard before: progress alone does not keep it alive.
    const std::vector<int32_t> shortCodes = recorder.codesOf(shortId);
    EXPECT_EQ(shortCodes.back(), NetworkingRequest::kFailedEvent);
    // Everything except the final failure must be upload progress, so no response or data was
    // reported.
    EXPECT_EQ(std::count(shortCodes.begin(), shortCodes.end(), NetworkingRequest::kUploadProgressEvent),
              static_cast<long>(shortCodes.size()) - 1);

    // With the 280 or more ticks above, this request has now waited at least 680 ticks, or 34 s at
    // this rate, more than twice the floor.
    for (int i = 0; i < 400; ++i)
        tick();
    EXPECT_FALSE(recorder.heardFinal(neverId)) << "a time-out of 0 never times out";
    ASSERT_NE(plugin->getRequest(neverId), nullptr);
    // No tick follows before the checks, so the failure event and the removal must both happen
    // inside this call.
    plugin->cancelRequest(neverId);
    ASSERT_FALSE(recorder.codesOf(neverId).empty());
    EXPECT_EQ(recorder.codesOf(neverId).back(), NetworkingRequest::kFailedEvent)
        << "a cancel is heard at once, on the caller's thread";
    EXPECT_EQ(plugin->getRequest(neverId), nullptr);
    EXPECT_EQ(plugin->findConnection(neverId), nullptr);
}

TEST_F(NetworkingPluginTest, CancellingAQueuedOrAFinishedRequest)
{
    NetworkingRequest* queued = plugin->createRequest(server.url("/never"));
    const int32_t queuedId = queued->requestId;
    // No frame has run since the request was made, so there is no connection to close and no event
    // to send.
    plugin->cancelRequest(queuedId);
    EXPECT_EQ(plugin->getRequest(queuedId), nullptr) << "a queued request goes without a word";
    // Enough frames for the request to be sent if it were still queued somewhere.
    for (int i = 0; i < 20; ++i)
        tick();
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_TRUE(server.requests().empty());

    NetworkingRequest* done = plugin->createRequest(server.url("/done"));
    const int32_t doneId = done->requestId;
    // A frame delivers first and transfers afterwards, so a transfer that ends in one frame is not
    // delivered until the next. The condition is tested between the two and catches the connection
    // in that gap.
    ASSERT_TRUE(tickUntil([&] {
        NetworkingHelper* connection = plugin->findConnection(doneId);
        return connection && connection->finished;
    }));
    ASSERT_FALSE(recorder.heardFinal(doneId)) << "finished, not yet delivered";
    plugin->cancelRequest(doneId);
    ASSERT_NE(plugin->getRequest(doneId), nullptr) << "a cancel after the end changes nothing";
    // The finished event must still arrive, which shows that the late cancel neither dropped the
    // result nor turned it into a failure.
    ASSERT_TRUE(runToEnd(doneId));
    EXPECT_EQ(recorder.codesOf(doneId).back(), NetworkingRequest::kFinishedEvent);
}

}  // namespace

TEST_F(NetworkingPluginTest, TheSigningKeyNeverReachesTheLog)
{
    const std::string key = "zq-secret-9f3k2w7p";
    // Replaces the key for this test, so that the output can be searched for a text found nowhere
    // else; the next SetUp clears the override.
    setServiceSettingOverride("httpSigningKey", key);
    documents.write("plain.bin", "plain");
    ::testing::internal::CaptureStdout();
    // Every failure path of a signed request: an HTTP error, a refused part, a bad scheme.
    NetworkingRequest* missing = plugin->createRequestWithParameters(server.url("/missing"), {{"k", key}});
    const int32_t missingId = missing->requestId;
    NetworkingRequest* framed = plugin->createRequestWithParameters(server.url("/upload"), {{"na\"me", "v"}});
    framed->files["file"] = "plain.bin";
    const int32_t framedId = framed->requestId;
    // The key is also placed in this URL, and in a parameter's value above, so printing either of
    // them in full would be caught as well.
    NetworkingRequest* unspoken = plugin->createRequestWithParameters("file:///" + key, {{"a", "1"}});
    const int32_t unspokenId = unspoken->requestId;
    // The result is kept and asserted later, because the capture of standard output has to be
    // closed before the test can return. The three may end in any order, since the recorder is
    // searched by id.
    const bool ended = runToEnd(missingId) && runToEnd(framedId) && runToEnd(unspokenId);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended);
    EXPECT_EQ(recorder.codesOf(framedId), std::vector<int32_t>{NetworkingRequest::kFailedEvent});
    // Without this check, an empty log would pass the search below and prove nothing.
    EXPECT_FALSE(printed.empty()) << "the failures are logged";
    EXPECT_EQ(printed.find(key), std::string::npos) << printed;
}
