#pragma once

#include "velmar/io/Data.h"

#include <string>

// The readers are lenient: bad input gives a partial or empty tree. A caller
// that wants to know passes a DataReadError, which receives the byte offset
// and reason of the first problem met; the tree is the same either way.
struct DataReadError {
    int position = -1; // -1 when the text read cleanly
    std::string reason;
    bool failed() const { return position >= 0; }
};

// Deeper nesting is not read (the node at that depth stays empty).
constexpr int kMaxDataDepth = 128;

// JSON-like text. Text after the value is ignored.
Data readJsonValue(const std::string& text, int& position, DataReadError* error = nullptr);
Data readJsonValue(const std::string& text);
Data parseDataJson(const std::string& text, DataReadError* error = nullptr);
// The same, with every number's digits as written also in its text: for
// identifiers that a float would round (sharing-server keys).
Data parseDataJsonKeepingNumberText(const std::string& text, DataReadError* error = nullptr);

// XML text. The root element's children become the result's children.
Data readXmlDocument(const std::string& text, DataReadError* error = nullptr);
Data parseDataXml(const std::string& text, DataReadError* error = nullptr);
// Reads elements into node until "</enclosingName>" has been passed.
void readXmlElements(const std::string& text, int& position, const std::string& enclosingName, Data& node,
                     DataReadError* error = nullptr);
