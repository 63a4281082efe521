/*
 * Shared helpers for tests that drive LocalGameService objects by hand. A test makes a temporary
 * folder, builds settings whose store file lies in it, constructs services from them and polls
 * until the expected callback has run. The folder is declared before the services, so it is
 * destroyed after them.
 */
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "velmar/platform/linux/LocalGameService.h"

// A scratch folder for the services' store files, removed afterwards.
struct ScratchFolder {
    std::string dir;
    ScratchFolder()
    {
        std::string name = (std::filesystem::temp_directory_path() / "gameservice_XXXXXX").string();
        // mkdtemp fills in the X's in place. If it fails, dir stays empty: path() then gives bare
        // names and the destructor deletes nothing.
        if (mkdtemp(name.data()))
            dir = name + "/";
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ignored);
    }
    std::string path(const std::string& name) const { return dir + name; }
};

// A UDP port nobody holds right now, so that tests running side by side
// search on ports of their own.
inline uint16_t freeUdpPort()
{
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // The address was bound with port 0, so the kernel picked the number and only this call
    // reveals it.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Polls the services until the condition holds or the time is up.
inline bool pollUntil(std::initializer_list<LocalGameService*> services, const std::function<bool()>& done,
                      double seconds = 5.0)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        for (LocalGameService* service : services)
            service->poll();
        // Checked after a full round, so the condition sees what every service did.
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// The alias names the store file: the same folder and alias reopen one store, another alias gets
// its own.
inline LocalGameServiceSettings serviceSettings(const ScratchFolder& folder, const std::string& id,
                                                const std::string& alias)
{
    LocalGameServiceSettings settings;
    settings.localPlayerId = id;
    settings.localPlayerAlias = alias;
    settings.storePath = folder.path(alias + ".values");
    settings.gameVersion = "2";
    return settings;
}
