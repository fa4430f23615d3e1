// A log file that the threads of several processes append whole lines to through a shared
// mapping of the file: appending a line is a copy into pages that the kernel keeps when the
// process dies, so a line appended is in the file even if the process is killed the next
// moment (only a power loss may lose the last ones, as nothing is flushed to disk here).
//
// The processes share the end of the log through a small record beside it (the log's name
// with ".end"): a counter from which each line takes its place with one atomic addition. The
// file is grown ahead in steps, so while programs append it ends in zero bytes; it is cut to
// the length of its lines when a process finishes with it (Finish, at a clean exit) and when
// a process opens it while no other appends to it. That opening also mends what a process
// killed in the middle of a line left behind (see WholeLines.h): the half-written line goes,
// every whole line stays, in its place and order.
//
// Every page of the file and of its record takes its room on the disk before it is written
// through a mapping, so a full disk makes Open or Append fail, never a bus error.
//
// The file is mapped in chunks as the lines reach them; a chunk behind the lines is unmapped
// once no copy of this process is still in it, so the process keeps only the chunk the lines
// are in and the ones ahead mapped, however long the log grows.
//
// A line's last byte (its line break) is stored after all the others, so a line is whole
// once its break is there. Readers of the file while programs run use WholeLines to see only
// the whole lines. The file must not be cut by others while programs append to it: removing
// or renaming it is safe (the appenders see it within a millisecond and start a new one: a
// line appended a millisecond or more after the removal is in the new file). A line placed in
// the old file is written there, and none takes room in the new one; the old file is cut to
// its lines when a process holding it finishes with it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/Mutex.h"

namespace platform {

class MappedLog {
public:
    enum class Result {
        Written,
        Stale,  // the log was replaced under its name since Open: open it again
        Failed,
    };

    static constexpr std::uint64_t kDefaultChunkSize = std::uint64_t{32} << 20;

    // The chunk size is rounded up to whole pages; smaller chunks map less at a time.
    explicit MappedLog(std::uint64_t chunkSize = kDefaultChunkSize);
    // Unmaps and closes; the owner destroys it only once no Append runs.
    ~MappedLog();
    MappedLog(const MappedLog&) = delete;
    MappedLog& operator=(const MappedLog&) = delete;

    // Opens the log at `path` (making it, its record and its folders, mode 0664). False when
    // it is not a plain file that can be mapped and locked.
    bool Open(const std::filesystem::path& path);

    // Appends one line, whose last byte is its line break. Safe on any thread, alongside
    // Finish and Removed.
    Result Append(const char* data, std::size_t size) noexcept;

    // Cuts the file to the end of its lines (of those placed in it before it was replaced under
    // its name), and from now on appends each line with one positioned write, so the file is
    // not grown ahead again by this object.
    void Finish() noexcept;

    // True when the log or its record has no name left, the log's name names another file
    // (it was moved away), or the log was cut by another.
    [[nodiscard]] bool Removed() const;

    // The chunks of the file this object has mapped now.
    [[nodiscard]] std::size_t MappedChunks() const;

    struct Shared;

private:
    class TREVO_SCOPED_CAPABILITY GrowLock;
    struct Slot;

    Result Place(const char* data, std::size_t size);
    Result PlaceLocked(std::uint64_t at, const char* data, std::size_t size);
    bool Copy(std::uint64_t at, const char* data, std::size_t size);
    void Hold(std::uint64_t first, std::uint64_t last);
    void Unhold(std::uint64_t first, std::uint64_t last);
    char* Chunk(std::uint64_t index);
    void Release(std::uint64_t below);
    void ReadyAhead(std::uint64_t from, std::uint64_t length);
    bool Grow(std::uint64_t need) TREVO_REQUIRES(m_growLock);
    void CutLocked() TREVO_REQUIRES(m_growLock);
    [[nodiscard]] std::uint64_t EndedAt() const TREVO_REQUIRES(m_growLock);
    [[nodiscard]] bool Replaced() const TREVO_REQUIRES(m_growLock);
    bool Adopt(bool alone) TREVO_REQUIRES(m_growLock);
    bool Mend() TREVO_REQUIRES(m_growLock);

    std::filesystem::path m_path;
    int m_fd = -1;     // the log
    int m_endFd = -1;  // its record
    Shared* m_shared = nullptr;
    std::uint64_t m_generation = 0;  // of the log this object opened
    std::atomic<bool> m_finished{false};
    Mutex m_growLock;  // the growing and cutting of this process (then the record's lock)
    const std::uint64_t m_chunkSize;
    Mutex m_mapLock;  // the mapping and unmapping of chunks
    std::unique_ptr<Slot[]> m_slots;
    std::atomic<std::uint64_t> m_lowest{0};  // no chunk below it is mapped
    std::atomic<std::uint64_t> m_ready{0};   // pages mapped writable up to here
    std::atomic<bool> m_readying{false};
};

}  // namespace platform
