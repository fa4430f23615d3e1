#include "ProfileCache.h"

#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "FileStamp.h"
#include "platform/FileOps.h"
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

struct Kept {
    Stamp stamp;
    std::shared_ptr<const ProfileDocument> doc;
};

struct Cache {
    std::mutex mutex;
    std::unordered_map<std::string, Kept> files;
};

Cache& TheCache() {
    static auto* cache = new Cache;  // never destroyed: files may be read during exit
    return *cache;
}

}  // namespace

ProfileCache::Result ProfileCache::Read(const std::filesystem::path& path,
                                        std::shared_ptr<const ProfileDocument>& doc) {
    const std::int64_t began = WallNowNs();
    struct stat st {};
    const bool looked = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const Stamp stamp = looked ? StampOf(st) : Stamp{};
    Cache& cache = TheCache();
    if (looked) {
        std::lock_guard<std::mutex> lock(cache.mutex);
        const auto it = cache.files.find(path.native());
        if (it != cache.files.end() && it->second.stamp == stamp) {
            doc = it->second.doc;
            SetLastError(ERROR_SUCCESS);
            return Result::Loaded;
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
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (!settled) {
        cache.files.erase(path.native());
        return Result::Loaded;
    }
    if (cache.files.size() >= kMaxFiles) cache.files.clear();
    cache.files[path.native()] = Kept{stamp, std::move(parsed)};
    return Result::Loaded;
}

}  // namespace platform
