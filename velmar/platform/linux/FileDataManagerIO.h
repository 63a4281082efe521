#pragma once

#include <map>
#include <string>

#include "velmar/io/IDataManagerIO.h"

// The data store's file on this machine: "settings.dat" in the data
// directory, replaced atomically on each save, and the secure values as
// "key<TAB>value" lines in "secure.dat" beside it. A data file that can't be
// decoded is moved aside (with an error line) so no later save replaces it.
class FileDataManagerIO : public IDataManagerIO {
public:
    explicit FileDataManagerIO(const std::string& directory);

    bool exists() override;
    void write(const DataBuffer& buffer) override;
    DataBuffer read() override;
    void setSecure(const std::string& key, const std::string& value) override;
    void getSecure(const std::string& key, std::string& out) override;
    void removeSecure(const std::string& key) override;

    std::string dataPath() const;
    std::string securePath() const;

private:
    void loadSecure();
    void saveSecure();

    std::string folder;
    std::map<std::string, std::string> secure;
    bool secureLoaded = false;
};
