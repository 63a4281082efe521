#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

// A virtual X server of the test's own. Xvfb picks a free display number
// itself (-displayfd), so tests running side by side never share one; it
// listens on a local socket only and is stopped with the object (or with
// the test program, should that die first).
class XvfbDisplay {
public:
    XvfbDisplay(int width, int height)
    {
        if (!onPath("Xvfb")) {
            error_ = "Xvfb is not installed";
            return;
        }
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            error_ = "no pipe for Xvfb";
            return;
        }
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        pid_ = fork();
        if (pid_ == 0) {
            // A test that crashes or times out takes its server with it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The write end must survive the exec.
            const int displayFd = dup(fds[1]);
            const std::string fdText = std::to_string(displayFd);
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) {
                dup2(quiet, STDOUT_FILENO);
                dup2(quiet, STDERR_FILENO);
            }
            execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-nolisten", "tcp", "-screen", "0", screen.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            error_ = "cannot start Xvfb";
            return;
        }
        std::string number = readLine(fds[0], std::chrono::seconds(20));
        close(fds[0]);
        if (number.empty()) {
            error_ = "Xvfb did not report a display";
            stop();
            return;
        }
        name_ = ":" + number;
    }
    ~XvfbDisplay() { stop(); }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // ":N", or empty when there is no server; then error() says why.
    const std::string& name() const { return name_; }
    const std::string& error() const { return error_; }
    bool missing() const { return error_ == "Xvfb is not installed"; }

private:
    static bool onPath(const std::string& program)
    {
        const char* path = std::getenv("PATH");
        std::string rest = path != nullptr ? path : "/usr/bin:/bin";
        while (!rest.empty()) {
            const size_t colon = rest.find(':');
            const std::string dir = rest.substr(0, colon);
            if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
                return true;
            rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        }
        return false;
    }

    // The digits Xvfb writes once it accepts connections.
    static std::string readLine(int fd, std::chrono::seconds limit)
    {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0)
                continue;
            char c = 0;
            const ssize_t got = read(fd, &c, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0 || c == '\n')
                break;
            text += c;
        }
        return text.find_first_not_of("0123456789") == std::string::npos ? text : std::string();
    }

    void stop()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    std::string name_;
    std::string error_;
};
