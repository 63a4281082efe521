#pragma once

#include <string>

// Opens links in the desktop's own handler: xdg-open is started with the
// link as its one argument, never through a shell. Headless, without a
// display or without xdg-open, the link is printed as "link: <url>".
namespace SystemLinks {

void setHeadless(bool headless);
// False when the link was only printed.
bool open(const std::string& url);
// Collects openers that have exited; waits for them all when asked to.
void reapChildren(bool wait = false);

}  // namespace SystemLinks
