/*
 * Finds a whole word by testing the characters on both sides of a substring hit.
 */
#include "velmar/platform/linux/GLExtensionList.h"

bool hasExtensionWord(const char* list, std::string_view name)
{
    if (list == nullptr || name.empty())
        return false;
    const std::string_view all(list);
    std::string_view::size_type at = 0;
    while ((at = all.find(name, at)) != std::string_view::npos) {
        const bool startsWord = at == 0 || all[at - 1] == ' ';
        const std::string_view::size_type end = at + name.size();
        const bool endsWord = end == all.size() || all[end] == ' ';
        if (startsWord && endsWord)
            return true;
        // Searching "GL_ab GL_a" for "GL_a" first hits inside "GL_ab", fails the end test and goes
        // on from there.
        at = end;
    }
    return false;
}
