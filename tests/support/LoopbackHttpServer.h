#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

// A real HTTP server on 127.0.0.1, served from a thread of the test. The owner
// adds its routes to `server`, then calls start(). Declare it after whatever
// the routes use, so that it stops before those are destroyed.
class LoopbackHttpServer {
public:
    LoopbackHttpServer() = default;
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;
    ~LoopbackHttpServer() { stop(); }

    // Binds a free port and returns once the server accepts connections.
    void start()
    {
        boundPort = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void stop()
    {
        if (!thread.joinable())
            return;
        server.stop();
        thread.join();
    }

    int port() const { return boundPort; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(boundPort); }

    httplib::Server server;

private:
    std::thread thread;
    int boundPort = 0;
};
