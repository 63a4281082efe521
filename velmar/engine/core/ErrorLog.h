#pragma once

// One line on standard output: "ERROR - <file base name>::<function>::<line> - <message>\n".
// Callers pass __FILE__, __func__ and __LINE__.
void logError(const char* sourcePath, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
