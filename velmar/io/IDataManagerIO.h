#pragma once

#include <string>

#include "velmar/io/Files.h"

// Where the data store keeps its file and its secure values. This base is the
// do-nothing instance the store uses until a platform plug-in installs its own.
class IDataManagerIO {
public:
    IDataManagerIO() = default;
    virtual ~IDataManagerIO() = default;
    IDataManagerIO(const IDataManagerIO&) = delete;
    IDataManagerIO& operator=(const IDataManagerIO&) = delete;

    virtual bool exists();
    // The buffer stays the caller's.
    virtual void write(const DataBuffer& buffer);
    // The caller delete[]s the data. Null data means nothing was found.
    virtual DataBuffer read();
    virtual bool hasSpaceFor(float byteCount);
    virtual void setSecure(const std::string& key, const std::string& value);
    // Empty text when the key is absent.
    virtual void getSecure(const std::string& key, std::string& out);
    virtual void removeSecure(const std::string& key);
};
