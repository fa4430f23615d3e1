#include "ProfileCache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "FileStamp.h"
#include "platform/Clock.h"
#include "platform/FileOps.h"
#include "platform/Mutex.h"
#include "platform/Win32Error.h"

namespace platform {

namespace {

// Longer than any tick of a file system's clock.
constexpr std::int64_t kSettledNs = 100'000'000;
// Files kept at most; past it the cache starts again empty.
constexpr std::size_t kMaxFiles = 32;

using Stamp = detail::FileStamp;
using detail::StampOf;

std::int64_t Ns(const timespec& t) {
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

std::int64_t WallNowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Ns(now);
}

// The head of a profile's lock file: the count of writes made to the profile.
constexpr std::size_t kCountSize = sizeof(std::uint64_t);
constexpr std::uint64_t kNotChecked = UINT64_MAX;

using Count = std::shared_ptr<const std::uint64_t>;

std::uint64_t Load(const Count& count) {
    return std::atomic_ref<const std::uint64_t>(*count).load(std::memory_order_acquire);
}

// The count of writes of the profile at path, mapped, or null while its lock file does not
// hold one.
Count MapCount(const std::filesystem::path& path) {
    std::filesystem::path lock = path;
    lock += ".lock";
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    void* at = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(kCountSize))
        at = ::mmap(nullptr, kCountSize, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (at == MAP_FAILED) return nullptr;
    return Count(static_cast<const std::uint64_t*>(at), [](const std::uint64_t* p) {
        ::munmap(const_cast<std::uint64_t*>(p), kCountSize);
    });
}

struct Kept {
    Stamp stamp;
    std::shared_ptr<const ProfileDocument> doc;
    // The count of writes as of the last look at the file, and when that was (kNotChecked:
    // the next read looks again).
    Count count;
    bool mapTried = false;  // for the document kept (a lock file may hold no count yet)
    std::uint64_t seen = 0;
    std::uint64_t checkedMs = kNotChecked;
};

struct Cache {
    Mutex mutex;
    std::unordered_map<std::string, Kept> files TREVO_GUARDED_BY(mutex);
};

// Notes what a look at the file found about the count of writes (cache lock held): the count
// read before the look and when; a count mapped only now was not read before the look, so the
// next read looks again.
void Follow(Kept& kept, const Count& count, std::uint64_t seen, std::uint64_t checkedMs,
            const std::filesystem::path& path) {
    if (count && kept.count == count) {
        kept.seen = seen;
        kept.checkedMs = checkedMs;
        return;
    }
    if (!kept.count && !kept.mapTried) {
        kept.count = MapCount(path);
        kept.mapTried = true;
    }
    kept.seen = kept.count ? Load(kept.count) : 0;
    kept.checkedMs = kNotChecked;
}

Cache& TheCache() {
    static auto* cache = new Cache;  // never destroyed: files may be read during exit
    return *cache;
}

}  // namespace

ProfileCache::Result ProfileCache::ReadKnown(const std::filesystem::path& path,
                                             std::shared_ptr<const ProfileDocument>& doc) {
    {
        Cache& cache = TheCache();
        const Mutex::Guard lock(cache.mutex);
        const auto it = cache.files.find(path.native());
        if (it != cache.files.end() && it->second.count &&
            Load(it->second.count) == it->second.seen &&
            CurrentClock().NowMs() == it->second.checkedMs) {
            doc = it->second.doc;
            SetLastError(ERROR_SUCCESS);
            return Result::Loaded;
        }
    }
    return Read(path, doc);
}

void ProfileCache::CountWrite(int lockFd) {
    // Room on the disk for the count before it is written through a mapping: a full disk
    // leaves the write uncounted rather than ending the process with a bus error.
    if (::posix_fallocate(lockFd, 0, static_cast<off_t>(kCountSize)) != 0) return;
    void* at = ::mmap(nullptr, kCountSize, PROT_READ | PROT_WRITE, MAP_SHARED, lockFd, 0);
    if (at == MAP_FAILED) return;
    std::atomic_ref<std::uint64_t>(*static_cast<std::uint64_t*>(at))
        .fetch_add(1, std::memory_order_acq_rel);
    ::munmap(at, kCountSize);
}

ProfileCache::Result ProfileCache::Read(const std::filesystem::path& path,
                                        std::shared_ptr<const ProfileDocument>& doc) {
    const std::int64_t began = WallNowNs();
    // The count is read before the file is looked at: a writer that replaces the file after
    // this raises it, and the next read looks again.
    Count count;
    {
        Cache& cache = TheCache();
        const Mutex::Guard lock(cache.mutex);
        const auto it = cache.files.find(path.native());
        if (it != cache.files.end()) count = it->second.count;
    }
    const std::uint64_t seen = count ? Load(count) : 0;
    const std::uint64_t checkedMs = CurrentClock().NowMs();
    struct stat st {};
    const bool there = ::stat(path.c_str(), &st) == 0;
    const int statError = there ? 0 : errno;
    const bool looked = there && S_ISREG(st.st_mode);
    const Stamp stamp = looked ? StampOf(st) : Stamp{};
    Cache& cache = TheCache();
    if (looked) {
        const Mutex::Guard lock(cache.mutex);
        const auto it = cache.files.find(path.native());
        if (it != cache.files.end() && it->second.stamp == stamp) {
            doc = it->second.doc;
            Follow(it->second, count, seen, checkedMs, path);
            SetLastError(ERROR_SUCCESS);
            return Result::Loaded;
        }
    } else {
        // Gone (or not a file): nothing kept of it is known to be current any more.
        {
            const Mutex::Guard lock(cache.mutex);
            cache.files.erase(path.native());
        }
        // Nothing there: the read ends with this look. A file made since is read by the next.
        if (statError == ENOENT || statError == ENOTDIR) {
            SetLastError(statError == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
            return Result::Missing;
        }
    }

    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, bytes, ProfileParser::kMaxFileSize)) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Result::Missing
                                                                              : Result::Failed;
    }
    auto parsed = std::make_shared<ProfileDocument>();
    if (!ProfileParser::Parse(bytes, *parsed)) {
        SetLastError(ERROR_INVALID_DATA);
        return Result::Failed;
    }
    doc = parsed;
    // What was read may be newer than the stamp taken before it, never older: a later look
    // that finds the stamp unchanged finds the file as read.
    const bool settled =
        looked && stamp.mtime < began - kSettledNs && stamp.ctime < began - kSettledNs;
    const Mutex::Guard lock(cache.mutex);
    if (!settled) {
        cache.files.erase(path.native());
        return Result::Loaded;
    }
    if (cache.files.size() >= kMaxFiles) cache.files.clear();
    Kept& kept = cache.files[path.native()];
    kept.stamp = stamp;
    kept.doc = std::move(parsed);
    kept.mapTried = false;
    Follow(kept, count, seen, checkedMs, path);
    return Result::Loaded;
}

}  // namespace platform
