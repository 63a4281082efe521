#pragma once
// Running the program from a test and reading back what it wrote.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "velmar/io/images/PngCodec.h"

extern char** environ;

namespace program_run {

// Starts a command beside the test, its output into `logPath` when one is
// given, SDL's video driver left to SDL; its process id, or 0 when it could
// not be started.
inline pid_t startCommand(const std::vector<std::string>& command, const std::string& logPath = {})
{
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp(*variable, "SDL_VIDEODRIVER=", 16) != 0)
            variables.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!logPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : 0;
}

// Runs a command to its end as startCommand does; its exit code, or -1 when
// it did not exit.
inline int runCommand(const std::vector<std::string>& command, const std::string& logPath = {})
{
    const pid_t child = startCommand(command, logPath);
    if (child == 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

inline int runProgram(std::vector<std::string> arguments, const std::string& logPath = {})
{
    arguments.insert(arguments.begin(), CV_PROGRAM);
    return runCommand(arguments, logPath);
}

inline std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string readText(const std::string& path)
{
    const std::vector<uint8_t> bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The screenshot at `path`, checked to be an RGBA image of that size.
inline PngImage readScreenshot(const std::string& path, int width, int height)
{
    const std::vector<uint8_t> bytes = readBytes(path);
    PngImage image;
    std::string error;
    EXPECT_TRUE(decodePng(bytes.data(), bytes.size(), image, &error)) << path << ": " << error;
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    EXPECT_EQ(image.channels, 4);
    EXPECT_EQ(image.pixels.size(), static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    return image;
}

inline size_t countOtherThan(const PngImage& image, const std::vector<uint8_t>& rgba)
{
    size_t other = 0;
    for (size_t i = 0; i + 4 <= image.pixels.size(); i += 4)
        if (!std::equal(rgba.begin(), rgba.end(), image.pixels.begin() + static_cast<std::ptrdiff_t>(i)))
            ++other;
    return other;
}

// The number of pixels of the box [x0, x1) x [y0, y1) whose colour differs
// between the two images by more than a little.
inline size_t changedPixels(const PngImage& a, const PngImage& b, int x0, int y0, int x1, int y1)
{
    size_t changed = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const size_t i = (static_cast<size_t>(y) * a.width + x) * 4;
            const int d = std::abs(a.pixels[i] - b.pixels[i]) + std::abs(a.pixels[i + 1] - b.pixels[i + 1]) +
                          std::abs(a.pixels[i + 2] - b.pixels[i + 2]);
            changed += d > 40 ? 1 : 0;
        }
    return changed;
}

// The saved games of a data folder: "game" + digits + ".dat".
inline std::vector<std::string> savedGameFiles(const std::string& dir)
{
    std::vector<std::string> files;
    if (DIR* listing = opendir(dir.c_str())) {
        while (dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name.size() > 8 && name.compare(0, 4, "game") == 0 && name.compare(name.size() - 4, 4, ".dat") == 0 &&
                name.find_first_not_of("0123456789", 4) == name.size() - 4)
                files.push_back(dir + "/" + name);
        }
        closedir(listing);
    }
    return files;
}

// The value of a "key value" line of a tool's report, or empty.
inline std::string reportValue(const std::string& report, const std::string& key)
{
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line))
        if (line.compare(0, key.size() + 1, key + " ") == 0)
            return line.substr(key.size() + 1);
    return {};
}

// The number of lines of the text that start with `start`.
inline size_t countLines(const std::string& text, const std::string& start)
{
    size_t count = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        count += line.compare(0, start.size(), start) == 0 ? 1 : 0;
    return count;
}

}  // namespace program_run
