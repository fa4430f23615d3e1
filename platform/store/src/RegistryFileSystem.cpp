/*
 * Routes the registry store's file operations through one object: each method reports its call's
 * name to OnCall and then makes the matching POSIX call, returning that call's result. ReplaceFile
 * builds on these methods to swap a file's contents. It writes a temporary file beside the target,
 * syncs it and renames it over the target, so the old file is replaced by a single rename.
 * CurrentRegistryFileSystem returns the instance given to SetRegistryFileSystem, or a built-in
 * default when none is set.
 */
#include "platform/RegistryFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/FileOps.h"
#include "platform/SharedFiles.h"
#include "platform/Win32Error.h"

namespace platform {

namespace {

// Sets both the Win32-style last error and errno, and returns false so callers can return its
// result directly.
bool FailWithErrno(int err) {
    SetLastError(FromErrno(err));
    errno = err;
    return false;
}

}  // namespace

int RegistryFileSystem::Open(const char* path, int flags, unsigned mode) {
    OnCall("open");
    return ::open(path, flags, mode);
}

int RegistryFileSystem::OpenShared(const char* path, int flags) {
    OnCall("open");
    return platform::OpenShared(path, flags);
}

int RegistryFileSystem::Close(int fd) {
    OnCall("close");
    return ::close(fd);
}

int RegistryFileSystem::Stat(const char* path, struct stat& st) {
    OnCall("stat");
    return ::stat(path, &st);
}

int RegistryFileSystem::Fstat(int fd, struct stat& st) {
    OnCall("fstat");
    return ::fstat(fd, &st);
}

ssize_t RegistryFileSystem::Read(int fd, void* buffer, std::size_t size) {
    OnCall("read");
    return ::read(fd, buffer, size);
}

ssize_t RegistryFileSystem::Write(int fd, const void* buffer, std::size_t size) {
    OnCall("write");
    return ::write(fd, buffer, size);
}

int RegistryFileSystem::Fsync(int fd) {
    OnCall("fsync");
    return ::fsync(fd);
}

int RegistryFileSystem::Fchmod(int fd, unsigned mode) {
    OnCall("fchmod");
    return ::fchmod(fd, static_cast<mode_t>(mode));
}

int RegistryFileSystem::Fchown(int fd, gid_t group) {
    OnCall("fchown");
    // An owner of -1 leaves the owner unchanged and sets only the group.
    return ::fchown(fd, static_cast<uid_t>(-1), group);
}

bool RegistryFileSystem::Share(int fd) {
    OnCall("share");
    return ShareNew(fd, SharedKind::File);
}

int RegistryFileSystem::Rename(const char* from, const char* to) {
    OnCall("rename");
    return ::rename(from, to);
}

int RegistryFileSystem::Access(const char* path, int how) {
    OnCall("access");
    return ::access(path, how);
}

int RegistryFileSystem::Flock(int fd, int operation) {
    OnCall("flock");
    return ::flock(fd, operation);
}

int RegistryFileSystem::Allocate(int fd, off_t size) {
    OnCall("fallocate");
    // posix_fallocate returns the error number rather than setting errno, and that number is
    // passed back as is.
    return ::posix_fallocate(fd, 0, size);
}

void* RegistryFileSystem::Map(int fd, std::size_t size, bool writable) {
    OnCall("mmap");
    void* at =
        ::mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    // Turns MAP_FAILED into nullptr, so callers test for null.
    return at == MAP_FAILED ? nullptr : at;
}

void RegistryFileSystem::Unmap(void* address, std::size_t size) {
    OnCall("munmap");
    ::munmap(address, size);
}

int RegistryFileSystem::Unlink(const char* path) {
    OnCall("unlink");
    return ::unlink(path);
}

std::vector<std::string> RegistryFileSystem::List(const std::filesystem::path& folder) {
    OnCall("opendir");
    std::vector<std::string> names;
    // An unreadable folder gives an empty list with no error set; the names include . and .. as
    // readdir returns them.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

bool RegistryFileSystem::CreateDirectories(const std::filesystem::path& path) {
    OnCall("mkdir");
    return platform::CreateDirectories(path);
}

bool RegistryFileSystem::ReplaceFile(const std::filesystem::path& path,
                                     std::span<const std::uint8_t> bytes) {
    struct stat st {};
    const bool existed = Stat(path.c_str(), st) == 0;
    // A missing target means a new file; any other stat failure stops before anything is written.
    if (!existed && errno != ENOENT) return FailWithErrno(errno);
    static std::atomic<unsigned> counter{0};
    char suffix[48];
    // The process id plus a per-process counter keeps temporary names apart across processes and
    // threads, and O_EXCL fails rather than reusing a leftover file.
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(::getpid()),
                  counter.fetch_add(1, std::memory_order_relaxed));
    std::filesystem::path tmp = path;
    tmp += suffix;
    const int fd = Open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return FailWithErrno(errno);
    bool ok;
    // An existing file's permission bits, including the special bits, carry over to the new file;
    // a new file is passed to Share instead.
    if (existed) {
        // Its group as well, where this process may give it.
        (void)Fchown(fd, st.st_gid);
        ok = Fchmod(fd, st.st_mode & 07777) == 0;
    } else {
        ok = Share(fd);
    }
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = Write(fd, bytes.data() + done, bytes.size() - done);
        // Retries writes interrupted by a signal; a zero-byte write counts as failure, so the loop
        // cannot spin.
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ok && Fsync(fd) == 0;
    // errno is saved before Close can change it.
    int err = errno;
    // A failed close can carry a failed write-back.
    if (Close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && Rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    // On any failure the temporary file is removed and the target is left as it was.
    if (!ok) {
        Unlink(tmp.c_str());
        // An errno of zero is reported as EIO, so the failure still carries an error.
        return FailWithErrno(err == 0 ? EIO : err);
    }
    // The rename itself, on disk.
    const std::filesystem::path folder = path.parent_path();
    const int dir = Open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open or sync the folder is ignored; the rename has already put the new contents
    // in place.
    if (dir >= 0) {
        (void)Fsync(dir);
        Close(dir);
    }
    return true;
}

namespace {

RegistryFileSystem g_default;
// Null means g_default is used; the pointer is stored here, not owned.
std::atomic<RegistryFileSystem*> g_current{nullptr};

}  // namespace

RegistryFileSystem& CurrentRegistryFileSystem() noexcept {
    // The acquire load pairs with the release store in SetRegistryFileSystem, so a caller sees the
    // object as it was set up before it was stored.
    RegistryFileSystem* fs = g_current.load(std::memory_order_acquire);
    return fs ? *fs : g_default;
}

void SetRegistryFileSystem(RegistryFileSystem* fileSystem) noexcept {
    g_current.store(fileSystem, std::memory_order_release);
}

}  // namespace platform
