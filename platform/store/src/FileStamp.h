// What tells one version of a file from another, for the readers that keep what they read of
// a file (the store, the profile files) until it changes.
#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace platform::detail {

struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtime = 0;
    std::int64_t ctime = 0;
    // Who may write it: a change of permissions shows even within one tick of the file
    // system's clock, which stamps the times.
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;

    bool operator==(const FileStamp&) const = default;
};

// True when `path` no longer names the open file `st` describes: it names another file, or
// none (the file was moved away or replaced).
inline bool NameLeft(const char* path, const struct stat& st) {
    struct stat named {};
    return ::stat(path, &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino;
}

inline FileStamp StampOf(const struct stat& st) {
    FileStamp stamp;
    stamp.exists = true;
    stamp.dev = st.st_dev;
    stamp.ino = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtime = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    stamp.ctime = std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    stamp.mode = st.st_mode;
    stamp.uid = st.st_uid;
    stamp.gid = st.st_gid;
    return stamp;
}

}  // namespace platform::detail
