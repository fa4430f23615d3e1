// File and folder operations with Win32 results: each returns true on success and
// otherwise false with the last error set (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_ALREADY_EXISTS, ERROR_ACCESS_DENIED, ...). Paths are of this machine (see MapPath).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// The mode the trace log asks for when it makes its files (the umask applies). What the
// other parts make for every account is shared as SharedFiles.h says.
inline constexpr unsigned kSharedFileMode = 0664;

// One folder whose parent exists; ERROR_ALREADY_EXISTS when it is there already. The
// machine root and the folders under it are made shared (SharedFiles.h), others as the
// umask says.
[[nodiscard]] bool CreateDirectory(const std::filesystem::path& path);
// The folder and every missing parent, each made as CreateDirectory makes it; a folder that
// is there already is success.
[[nodiscard]] bool CreateDirectories(const std::filesystem::path& path);

// Moves a file, also between file systems (copy, flush to disk, then remove the source).
// Without `replaceExisting` an existing target is refused with ERROR_ALREADY_EXISTS.
// A folder moves only within one file system (else ERROR_NOT_SAME_DEVICE).
[[nodiscard]] bool MoveFile(const std::filesystem::path& from, const std::filesystem::path& to,
                            bool replaceExisting);
// A second name for an existing file, on its file system: an existing name is refused with
// ERROR_ALREADY_EXISTS, another file system with ERROR_NOT_SAME_DEVICE.
[[nodiscard]] bool CreateHardLink(const std::filesystem::path& name,
                                  const std::filesystem::path& existing);

// Reads a whole file. A file larger than maxSize is refused with ERROR_INVALID_DATA
// before anything is allocated for it.
[[nodiscard]] bool ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& out,
                                 std::size_t maxSize);

// Replaces a file's contents so that readers see either the old or the new file, never a
// torn one: a temporary file beside it, written, flushed to disk, renamed over the file.
// An existing file keeps its mode and group and must be writable (else
// ERROR_ACCESS_DENIED); a new one gets `mode`, or without one is shared.
[[nodiscard]] bool ReplaceFileContents(const std::filesystem::path& path,
                                       std::span<const std::uint8_t> bytes,
                                       std::optional<unsigned> mode = std::nullopt);

// True when this process may write to the file or into the folder (ERROR_ACCESS_DENIED,
// ERROR_FILE_NOT_FOUND, ... otherwise).
[[nodiscard]] bool MayWrite(const std::filesystem::path& path);
// True when this process may enter the folder (search it), as the same errors say otherwise.
[[nodiscard]] bool MayEnter(const std::filesystem::path& path);

}  // namespace platform
