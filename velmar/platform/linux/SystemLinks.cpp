/*
 * Hands a link to the desktop's opener as a separate process and keeps its pid until reapChildren
 * collects it. When headless, without a display variable or when the spawn fails, open prints the
 * link instead and answers false. The pid list is guarded by childrenMutex, so opening and reaping
 * may happen on different threads.
 */
#include "velmar/platform/linux/SystemLinks.h"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

extern char** environ;

namespace {

std::atomic<bool> linksHeadless{false};
std::mutex childrenMutex;
std::vector<pid_t> children;

bool hasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

void printLink(const std::string& url)
{
    std::printf("link: %s\n", url.c_str());
    std::fflush(stdout);
}

}  // namespace

namespace SystemLinks {

void setHeadless(bool headless)
{
    linksHeadless = headless;
}

bool open(const std::string& url)
{
    // A leading dash would be read as one of the opener's options.
    if (url.empty() || url[0] == '-') {
        std::printf("link refused: %s\n", url.c_str());
        std::fflush(stdout);
        return false;
    }
    if (linksHeadless || !hasDisplay()) {
        printLink(url);
        return false;
    }
    std::string program = "xdg-open";
    std::string argument = url;
    // The spawn call takes mutable char pointers, hence the local copies; the null pointer ends
    // the list.
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        printLink(url);
        return false;
    }
    std::lock_guard<std::mutex> hold(childrenMutex);
    children.push_back(child);
    return true;
}

void reapChildren(bool wait)
{
    std::lock_guard<std::mutex> hold(childrenMutex);
    for (auto it = children.begin(); it != children.end();) {
        int status = 0;
        const pid_t done = waitpid(*it, &status, wait ? 0 : WNOHANG);
        // With WNOHANG a running child answers 0 and stays listed. An error drops the pid too, so
        // it is not asked for again.
        if (done == *it || done < 0)
            it = children.erase(it);
        else
            ++it;
    }
}

}  // namespace SystemLinks
