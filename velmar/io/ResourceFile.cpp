/*
 * Passes the resource's name and class name to inherited fields.
 */
#include "velmar/io/ResourceFile.h"

ResourceFile::ResourceFile(const std::string& resourceName)
{
    name = resourceName;
    className = "ResourceFile";
}

ResourceFile::~ResourceFile() = default;
