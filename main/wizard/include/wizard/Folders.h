// Folders as the configuration pages know them: Windows paths ("C:\SPL") whose drives are
// the drive roots drive_<x> under the machine root. Nothing here changes the process's
// current directory or drive.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace wizard {

// True when the drive "A" to "Z" (upper case: a lower-case letter names no drive) has its
// root folder.
[[nodiscard]] bool DriveExists(char letter);
// True when the folder exists and can be entered.
[[nodiscard]] bool FolderExists(const std::string& folder);
// Makes the folder in its parent, which must exist; false when it cannot be made.
[[nodiscard]] bool MakeFolder(const std::string& folder);
// The Windows form ("D:\SPL", "C:\") of a folder of this machine below a drive root;
// nothing for one outside every drive root.
[[nodiscard]] std::optional<std::string> WindowsFolderOf(const std::filesystem::path& folder);
// The folder of this machine where a folder choice for `folder` (a Windows path, "C:\OUT")
// opens: the folder it stands for, or the nearest one above it that exists, or the machine
// root when none of them does.
[[nodiscard]] std::filesystem::path StartFolderOf(const std::string& folder);
// Asks for an existing folder through the folder chooser (under `title`, which may be
// empty), opening where `current` (the page's folder) points. A folder outside every drive
// root shows IDS_NOT_ON_A_DRIVE, one that does not exist IDS_NOT_A_DIRECTORY; both give
// nothing.
[[nodiscard]] std::optional<std::string> BrowseForFolder(const std::string& title,
                                                         const std::string& current);

}  // namespace wizard
