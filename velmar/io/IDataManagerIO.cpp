/*
 * Answers like an empty store with room to spare: nothing exists, reads find nothing, writes and
 * secure values are dropped, and space checks pass.
 */
#include "velmar/io/IDataManagerIO.h"

bool IDataManagerIO::exists()
{
    return false;
}

void IDataManagerIO::write(const DataBuffer&) {}

DataBuffer IDataManagerIO::read()
{
    return DataBuffer();
}

bool IDataManagerIO::hasSpaceFor(float)
{
    return true;
}

void IDataManagerIO::setSecure(const std::string&, const std::string&) {}

void IDataManagerIO::getSecure(const std::string&, std::string& out)
{
    out.clear();
}

void IDataManagerIO::removeSecure(const std::string&) {}
