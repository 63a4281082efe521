#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

// Expected emitter lines matched against what a factory asked for: word by
// word, "*" standing for a free random value; a line starting with "?" may
// be missing (it depends on a free chance).
namespace emitter_lines {

using Lines = std::vector<std::string>;

inline std::vector<std::string> tokens(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

inline bool matches(const std::string& expected, const std::string& got)
{
    const auto want = tokens(expected);
    const auto have = tokens(got);
    if (want.size() != have.size())
        return false;
    for (size_t i = 0; i < want.size(); ++i)
        if (want[i] != "*" && want[i] != have[i])
            return false;
    return true;
}

// Whether got[j..] matches expected[i..], skipping optional lines where needed.
inline bool matchFrom(const Lines& expected, size_t i, const Lines& got, size_t j)
{
    if (i == expected.size())
        return j == got.size();
    const bool optional = expected[i].starts_with("?");
    const std::string want = optional ? expected[i].substr(1) : expected[i];
    if (j < got.size() && matches(want, got[j]) && matchFrom(expected, i + 1, got, j + 1))
        return true;
    return optional && matchFrom(expected, i + 1, got, j);
}

inline ::testing::AssertionResult sameLines(const Lines& expected, const Lines& got)
{
    if (matchFrom(expected, 0, got, 0))
        return ::testing::AssertionSuccess();
    std::ostringstream text;
    for (const std::string& line : got)
        text << "\n  " << line;
    return ::testing::AssertionFailure() << got.size() << " lines do not match:" << text.str();
}

}  // namespace emitter_lines
