/*
 * Translates between the machine's drive folders and Windows-style paths such as "C:\Temp", and
 * checks and creates folders. Drive folders sit under the machine root and are named "drive_" plus
 * a lowercase letter. FolderExists and MakeFolder resolve their input through platform::MapPath,
 * and WindowsFolderOf maps a real path back to drive form. StartFolderOf picks an existing folder
 * on a drive for the chooser to open at. BrowseForFolder returns the chooser's pick only when it
 * maps to a drive and is a folder, and tells the operator otherwise.
 */
#include "wizard/Folders.h"

#include <system_error>

#include "platform/FileOps.h"
#include "platform/MachineRoot.h"
#include "platform/Path.h"
#include "uikit/Dialog.h"
#include "wizard/Messages.h"
#include "wizard/WizardIds.h"

namespace wizard {

namespace {

bool IsFolder(const std::filesystem::path& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

std::filesystem::path Canonical(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    // When resolution fails, the path is normalized lexically instead, so callers still get a path
    // they can compare with the root.
    return ec ? path.lexically_normal() : canonical;
}

}  // namespace

bool DriveExists(char letter) {
    if (letter < 'A' || letter > 'Z') return false;
    // Only 'A' to 'Z' are accepted; 'C' gives the folder name "drive_c" under the machine root.
    const char root[] = {'d', 'r', 'i', 'v', 'e', '_', static_cast<char>(letter - 'A' + 'a'), 0};
    return IsFolder(platform::MachineRoot() / root);
}

bool FolderExists(const std::string& folder) {
    const std::filesystem::path path = platform::MapPath(folder);
    // Entering a folder takes the right to search it.
    return IsFolder(path) && platform::MayEnter(path);
}

bool MakeFolder(const std::string& folder) {
    const std::filesystem::path path = platform::MapPath(folder);
    std::error_code ec;
    // create_directory returns false when the folder already exists, so an existing folder counts
    // as not made here.
    return !path.empty() && std::filesystem::create_directory(path, ec);
}

std::optional<std::string> WindowsFolderOf(const std::filesystem::path& folder) {
    const std::filesystem::path relative =
        Canonical(folder).lexically_relative(Canonical(platform::MachineRoot()));
    auto name = relative.begin();
    // A folder outside the root has ".." as its first name and fails the check below. For example,
    // root/drive_d/Data/Out gives "D:\Data\Out", and root/drive_d alone gives "D:", which then
    // becomes "D:\".
    if (relative.empty() || name == relative.end()) return std::nullopt;
    const std::string drive = name->string();
    if (drive.size() != 7 || drive.compare(0, 6, "drive_") != 0 || drive[6] < 'a' || drive[6] > 'z')
        return std::nullopt;
    std::string windows = {static_cast<char>(drive[6] - 'a' + 'A'), ':'};
    for (++name; name != relative.end(); ++name)
        if (!name->empty() && name->string() != ".") windows += "\\" + name->string();
    if (windows.size() == 2) windows += "\\";
    return windows;
}

std::filesystem::path StartFolderOf(const std::string& folder) {
    const std::filesystem::path root = Canonical(platform::MachineRoot());
    std::filesystem::path path = folder.empty() ? root : Canonical(platform::MapPath(folder));
    // Up to the machine root at most, each step one name shorter.
    while (!path.empty() && !IsFolder(path) && path != root && path.has_relative_path())
        path = path.parent_path();
    // A start folder that is not on any drive, such as the root itself, falls back to the root.
    return IsFolder(path) && WindowsFolderOf(path) ? path : root;
}

std::optional<std::string> BrowseForFolder(const std::string& title, const std::string& current) {
    const std::optional<std::string> chosen =
        uikit::ChooseFolder(title, StartFolderOf(current).string());
    if (!chosen) return std::nullopt;
    std::optional<std::string> windows = WindowsFolderOf(*chosen);
    if (!windows) {
        static_cast<void>(FormatBox(IDS_NOT_ON_A_DRIVE, *chosen));
        return std::nullopt;
    }
    if (!IsFolder(*chosen)) {
        static_cast<void>(FormatBox(IDS_NOT_A_DIRECTORY, *chosen));
        return std::nullopt;
    }
    return windows;
}

}  // namespace wizard
