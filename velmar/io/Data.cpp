/*
 * Copies, fills and queries a tree of values whose nodes hold their children and elements by
 * value. Both assignments build a complete temporary and swap it in, and parseJson replaces the
 * node through assignment too. Reading through child or a non-zero element index creates a missing
 * node, while has and count only look.
 */
#include "velmar/io/Data.h"

#include "velmar/engine/text/StringHelpers.h"
#include "velmar/io/DataReaders.h"

#include <cstdio>
#include <strings.h>
#include <utility>

Data& Data::operator=(const Data& other)
{
    if (this != &other) {
        // The copy is complete before this node changes, so other may be a descendant: in a =
        // a.child("x") the old children die with the temporary, after x was copied.
        Data copy(other);
        swap(copy);
    }
    return *this;
}

Data& Data::operator=(Data&& other) noexcept
{
    if (this != &other) {
        Data moved(std::move(other));
        swap(moved);
    }
    return *this;
}

void Data::swap(Data& other) noexcept
{
    std::swap(isNull, other.isNull);
    children.swap(other.children);
    elements.swap(other.elements);
    text.swap(other.text);
    std::swap(intValue, other.intValue);
    std::swap(floatValue, other.floatValue);
    std::swap(doubleValue, other.doubleValue);
    std::swap(userPointer, other.userPointer);
}

void Data::setValue(const std::string& value)
{
    text = value;
    if (isNumber(value)) {
        floatValue = toFloat(value);
        intValue = toInt(value);
        double scanned = 0.0;
        if (std::sscanf(value.c_str(), "%lf", &scanned) == 1)
            doubleValue = scanned;
        else
            doubleValue = floatValue; // "-", "." and "-." scan as nothing
    } else if (strcasecmp(value.c_str(), "true") == 0 && value.size() == 4) {
        intValue = 1;
        floatValue = 1.0f;
        text = "true";
    } else if (strcasecmp(value.c_str(), "false") == 0 && value.size() == 5) {
        intValue = 0;
        floatValue = 0.0f;
        text = "false";
    }
    isNull = false;
}

Data& Data::child(const std::string& name)
{
    return children[name];
}

Data& Data::element(int index)
{
    if (index == 0)
        return *this;
    return elements[index];
}

int Data::count() const
{
    // Item 0 is this node, so it counts even when null once elements exist: a fresh node gives 0,
    // a lone value 1, and elements[1] alone 2.
    int items = static_cast<int>(elements.size());
    if (!isNull || !children.empty() || !elements.empty())
        ++items;
    return items;
}

bool Data::has(const std::string& name) const
{
    return children.find(name) != children.end();
}

void Data::parseJson(const std::string& json, DataReadError* error)
{
    *this = parseDataJson(json, error);
}
