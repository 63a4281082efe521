/*
 * Prints a post as one log line in place of a real sheet. The text, image and link set beforehand
 * are joined in present, which runs the completion handler before it returns.
 */
#include "velmar/platform/linux/PostingSheet.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "velmar/io/Files.h"
#include "velmar/services/ServiceSettings.h"

namespace {

std::atomic<bool> windowAvailable{false};
std::mutex lastLineMutex;
std::string lastLine;

}  // namespace

bool PostingSheet::canPost()
{
    return windowAvailable.load() && getServiceSetting("socialPosting") != "0";
}

void PostingSheet::setWindowAvailable(bool available)
{
    windowAvailable.store(available);
}

PostingSheet::PostingSheet() = default;

bool PostingSheet::addImage(const std::string& name)
{
    // A name that is not found leaves an image added earlier in place.
    if (!resourceExists(name))
        return false;
    imageName = name;
    return true;
}

void PostingSheet::present()
{
    std::string line = "post: " + initialText;
    if (!imageName.empty())
        line += " [image " + imageName + "]";
    if (!link.empty())
        line += " [link " + link + "]";
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    {
        // The lock ends with this block, so a completion handler may call lastPostLine without
        // deadlock.
        std::lock_guard<std::mutex> hold(lastLineMutex);
        lastLine = line;
    }
    // The sheet here finishes as soon as it is shown.
    if (completion)
        completion();
}

std::string PostingSheet::lastPostLine()
{
    std::lock_guard<std::mutex> hold(lastLineMutex);
    return lastLine;
}
