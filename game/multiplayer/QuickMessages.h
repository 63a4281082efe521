#pragma once

#include <cstdint>
#include <string>

// The canned text of a quick message. Players send only the message index,
// and every device turns it into the same text; an index without a text
// (29 among them) gives the empty text.
std::string getQuickMessageText(int32_t index);
