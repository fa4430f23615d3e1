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
//
// Every profile write of any process raises a count of writes kept at the head of the file's
// lock file ("<file>.lock", which the writer holds). A reader that reads the same file many
// times a second may ask for a document known to be current (ReadKnown): a kept document is
// then given without looking at the file while no writer has raised the count since, and the
// file was looked at within the same millisecond of the process's clock, which bounds how
// late an edit by hand (or a file taken away by hand) is seen.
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
    // The same, without a look at the file when it is known to be current (above).
    static Result ReadKnown(const std::filesystem::path& path,
                            std::shared_ptr<const ProfileDocument>& doc);

    // Raises the count of writes of the profile whose lock file is open as lockFd (lock held).
    static void CountWrite(int lockFd);
};

}  // namespace platform
