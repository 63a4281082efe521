#pragma once

#include <cstdint>
#include <map>
#include <string>

struct DataReadError;

// Generic value tree. A node holds one value (as text and as numbers at
// once), named children and numbered elements. A list keeps its first item
// in the node itself and item i in elements[i], so a single value reads as a
// list of one.
class Data {
public:
    Data() = default;
    ~Data() = default;
    Data(const Data& other) = default;
    Data(Data&& other) noexcept = default;
    // Safe when other lives inside this tree.
    Data& operator=(const Data& other);
    Data& operator=(Data&& other) noexcept;

    bool isNull = true;
    std::map<std::string, Data> children;
    std::map<int, Data> elements;
    std::string text;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    double doubleValue = 0.0;
    void* userPointer = nullptr; // the owner's; never freed here

    void setValue(const std::string& value);

    Data& child(const std::string& name);
    Data& element(int index);
    int count() const;
    bool has(const std::string& name) const;

    // Replaces this node by the tree read from JSON-like text.
    void parseJson(const std::string& json, DataReadError* error = nullptr);

    void swap(Data& other) noexcept;
};
