// The documents of profile files read before, each kept with the stamp of its file, so that
// reading a file that has not changed since costs one look at it instead of a read and a
// parse.
//
// A stamp (device, inode, size, change times, mode, owner) moves with every change of the
// file: a profile write replaces the file (a new inode and new times); any other writer
// changes its times. The times are the file system's, which may move in coarse ticks, so a
// change made within the tick of an earlier one could keep the stamp: a document is kept
// only for a file whose last change is older than kSettled when its read began, and a file
// changed more recently is read in full each time.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/ProfileParser.h"

namespace platform {

class ProfileCache {
public:
    enum class Result { Loaded, Missing, Failed };

    // The document of the file at path as it is now; Missing (last error set) when there is
    // no such file, Failed (last error set) when it cannot be read or parsed.
    static Result Read(const std::filesystem::path& path,
                       std::shared_ptr<const ProfileDocument>& doc);
};

}  // namespace platform
