#pragma once
// The sharing server of cindervale-server run beside a test on 127.0.0.1:
// started on a free port with its own data folder, its address read from
// the "sharing: ..." line it prints, stopped and started again on the same
// folder. Also saved games to share: one made by the program itself (saved
// from the pause window, with its camera's picture, in a profile), and one
// made by the game's tool with a picture of its world.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/LocalSessionDriver.h"
#include "tests/game/ProgramRun.h"

namespace sharing_run {

using local_session::Clock;

// `cindervale-server --listen 127.0.0.1:0 --sharing 127.0.0.1:0 --data DIR`
// and the test's own options; its output goes to a log.
class SharingServer {
public:
    // Starts it and waits (up to 30 s) for its "sharing: " line; false when
    // it did not come (the log says why).
    bool start(const std::string& program, const std::string& dataDir, const std::string& logPath,
               const std::vector<std::string>& extra = {})
    {
        log = logPath;
        std::vector<std::string> command = {program, "--listen", "127.0.0.1:0", "--sharing", "127.0.0.1:0",
                                            "--data", dataDir};
        command.insert(command.end(), extra.begin(), extra.end());
        if (!process.startCommand(command, log))
            return false;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
        const std::string key = "sharing: http://127.0.0.1:";
        while (Clock::now() < deadline) {
            const std::string text = program_run::readText(log);
            const size_t at = text.find(key);
            if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
                sharingPort = std::atoi(text.c_str() + at + key.size());
                return sharingPort > 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    int port() const { return sharingPort; }
    // "http://127.0.0.1:PORT": what the game's --content-server takes.
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(sharingPort); }
    std::string output() const { return program_run::readText(log); }
    // SIGTERM: its exit code once it stopped (-1 when it had to be killed).
    int stop() { return process.terminate(std::chrono::seconds(30)); }

private:
    local_session::Program process;
    std::string log;
    int sharingPort = 0;
};

// A saved game made by the program in `dataDir` for profile `player`: a new
// game of `mode` on terrain 2, seed `seed`, the barracks placed and started,
// saved from the pause window under `name`, then its picture taken with the
// pause window's camera (a sandbox game, mode 2, is what the saved-games
// screen offers for sharing). Returns the saved game's id, empty when the run,
// the save or the picture failed (the log at `logPath` says why).
inline std::string makeSavedGame(const std::string& program, const std::string& dataDir, const std::string& player,
                                 const std::string& name, int mode, int seed, const std::string& logPath)
{
    // Points of the 1280 x 720 surface: the barracks at the centre, the HUD's
    // pause button, the pause window's SAVE and camera, the save window's
    // name field and SAVE.
    // Late and far apart: the frames of a loaded machine come faster than
    // the world loads and the windows open.
    const int at = 900;
    auto tap = [](int frame, int x, int y) {
        return "at " + std::to_string(frame) + " tap " + std::to_string(x) + " " + std::to_string(y) + "\n";
    };
    auto key = [](int frame, const char* which) {
        return "at " + std::to_string(frame) + " key " + which + " down\nat " + std::to_string(frame + 2) + " key " +
               which + " up\n";
    };
    const std::string script = logPath + ".script";
    {
        // The pause window stays open after the save; its camera leaves the
        // screen to a catcher whose tap takes the picture.
        std::ofstream out(script);
        out << tap(at, 640, 360) << key(at + 30, "ENTER") << tap(at + 100, 1240, 40) << tap(at + 160, 746, 153)
            << tap(at + 260, 640, 150) << "at " << at + 280 << " text " << name << "\n"
            << key(at + 290, "ENTER") << tap(at + 320, 728, 575) << key(at + 400, "ENTER")
            << tap(at + 460, 365, 166) << tap(at + 540, 640, 360);
    }
    const std::vector<std::string> before = program_run::savedGameFiles(dataDir);
    const int exit = program_run::runCommand(
        {program, "--headless", "--size", "1280x720", "--data-dir", dataDir, "--player", player, "--start-mode",
         std::to_string(mode), "--seed", std::to_string(seed), "--type", "2", "--frames", std::to_string(at + 640),
         "--script", script},
        logPath);
    if (exit != 0)
        return {};
    for (const std::string& file : program_run::savedGameFiles(dataDir)) {
        bool old = false;
        for (const std::string& known : before)
            old = old || known == file;
        const size_t slash = file.rfind('/');
        const std::string id = file.substr(slash + 5, file.size() - slash - 9);
        if (!old && access((dataDir + "/game" + id + ".png").c_str(), F_OK) == 0)
            return id;
    }
    return {};
}

// A saved game and its picture made by the game's tool in `dir` as
// game<id>.dat and game<id>.png: every block type built on a seeded world,
// and that world drawn. Fast and the same every time, for the protocol's
// tests, which need the files but no profile; true when both were written.
inline bool makeToolSavedGame(const std::string& tool, const std::string& dir, const std::string& id,
                              const std::string& logPath)
{
    const std::string file = dir + "/game" + id;
    return program_run::runCommand({tool, "save", "--seed", "3", "--type", "8", "--fortress", "all-blocks",
                                    file + ".dat"},
                                   logPath) == 0 &&
           program_run::runCommand({tool, "worldgen", "--type", "8", "--seed", "3", "--size", "32x32x32", "--png",
                                    file + ".png"},
                                   logPath + ".png.log") == 0;
}

}  // namespace sharing_run
