// The files and folders that every account using the system shares: the configuration
// store, ini files, a File device's output, named pipes, the session files and the folders
// made for them under the machine root. Those accounts are one group: the group named by
// $TREVO_GROUP, else the one the store names ("Shared Group" under HKEY_LOCAL_MACHINE\Software\The
// TREVO Group\Common TREVO API, taken by LoadSharedGroup), else the group a new file gets anyway
// (the creating account's, or its folder's when the folder is set-group-id).
//
// A shared file is readable and writable by its owner and that group; others may read it
// only where the umask leaves them read, and never write it. A shared folder is also
// searchable by the group, searchable by others only where the umask leaves that, and
// set-group-id, so that what is made in it keeps its group. A group is given by name or by
// number.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace platform {

enum class SharedKind { File, Folder };

// The mode a shared file or folder gets under the process's umask as it is now.
unsigned SharedMode(SharedKind kind);

// Gives a file or folder this process has just made the shared mode and the named group.
// False with the last error set when either cannot be applied (an unknown group, a group
// the process may not give).
[[nodiscard]] bool ShareNew(int fd, SharedKind kind);
[[nodiscard]] bool ShareNew(const std::filesystem::path& path, SharedKind kind);

// Opens the file at `path` (`flags` as open takes them, O_CREAT implied), making it shared
// when it is missing. The descriptor, or -1 with errno set.
int OpenShared(const std::filesystem::path& path, int flags);

// What MakeSharedFile did.
enum class NewSharedFile {
    Made,       // made, with the shared mode and group
    There,      // there already: left as it is, its mode and all
    Failed,     // not made (errno set)
    NotShared,  // made, but the shared mode or group could not be given (errno set)
};

// Makes the file at `path` when it is missing, empty and shared.
NewSharedFile MakeSharedFile(const std::filesystem::path& path);

// Takes the group that the store names for the rest of the process's life (none when it
// names none). False when it names a group that this machine does not know.
[[nodiscard]] bool LoadSharedGroup();

}  // namespace platform
