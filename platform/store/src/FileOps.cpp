/*
 * Implements Windows-style file operations over POSIX calls and reports each failure as a Win32
 * code through SetLastError. When a file's contents are replaced, or a file is moved across file
 * systems, the data is first written to a temporary name beside the target and flushed with fsync.
 * It is then put in place by rename or link, and the folder is synced so the new name reaches the
 * disk. New folders under the machine root, and new files given no mode, get shared permissions
 * from ShareNew. Replaced files keep their mode and, where allowed, their group.
 */
#include "platform/FileOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/MachineRoot.h"
#include "platform/SharedFiles.h"
#include "platform/Win32Error.h"

namespace platform {

namespace {

// Maps an errno value to its Win32 code and records it. It always returns false, so callers can
// return its result directly.
bool Fail(int err) {
    SetLastError(FromErrno(err));
    return false;
}

bool FailWith(DWORD code) {
    SetLastError(code);
    return false;
}

// A missing name is ERROR_FILE_NOT_FOUND when its folder exists, else ERROR_PATH_NOT_FOUND,
// as Windows tells them apart.
bool FailOn(const std::filesystem::path& path, int err) {
    if (err == ENOENT) {
        struct stat st {};
        const std::filesystem::path folder = path.parent_path();
        if (!folder.empty() && ::stat(folder.c_str(), &st) != 0)
            return FailWith(ERROR_PATH_NOT_FOUND);
    }
    return Fail(err);
}

// Owns one descriptor and closes it on scope exit, so none of the early returns below leaks it.
// Copying is deleted so the descriptor is closed exactly once.
class Fd {
public:
    explicit Fd(int fd) noexcept : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const noexcept { return m_fd; }
    bool valid() const noexcept { return m_fd >= 0; }
    // Closes now and reports a failed close (which can carry a failed write-back).
    bool Close() noexcept {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Loops over short writes and retries on EINTR. Any other write error returns false and leaves
// errno for the caller.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Flushes a folder's entries (a rename or a new file in it) to disk.
void SyncFolder(const std::filesystem::path& folder) {
    // An empty folder means the current one. A failure to open or sync the folder is ignored,
    // because the change it follows has already happened.
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) (void)::fsync(dir.get());
}

std::filesystem::path TemporaryBeside(const std::filesystem::path& path) {
    // The process id plus a per-process counter make each name unique across processes and
    // threads. For example, data.bin becomes data.bin.1234.0.tmp, then data.bin.1234.1.tmp.
    static std::atomic<unsigned> counter{0};
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(::getpid()),
                  counter.fetch_add(1, std::memory_order_relaxed));
    std::filesystem::path tmp = path;
    tmp += suffix;
    return tmp;
}

// Writes bytes into a new file at `tmp`, given its mode (and group) by `settle`, flushed to
// disk.
template <typename Settle>
bool WriteNewFile(const std::filesystem::path& tmp, std::span<const std::uint8_t> bytes,
                  Settle settle) {
    // O_EXCL refuses a name that already exists, rather than writing into someone else's file.
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid()) return FailOn(tmp, errno);
    if (!settle(fd.get()) || !WriteAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 || !fd.Close()) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return Fail(err);
    }
    return true;
}

// Copies a regular file to a temporary file beside `to` and flushes it.
bool CopyToTemporary(const std::filesystem::path& from, const std::filesystem::path& tmp) {
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) return FailOn(from, errno);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return Fail(errno);
    const unsigned mode = st.st_mode & 07777;
    Fd out(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!out.valid()) return FailOn(tmp, errno);
    std::uint8_t buffer[65536];
    // The mode passed to open is masked by the umask, so fchmod gives the copy the source's
    // permission bits exactly.
    bool ok = ::fchmod(out.get(), mode) == 0;
    while (ok) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = WriteAll(out.get(), std::span(buffer, static_cast<std::size_t>(n)));
    }
    if (ok) ok = ::fsync(out.get()) == 0 && out.Close();
    if (!ok) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return Fail(err);
    }
    return true;
}

// The machine root and what lies under it are shared; a folder made elsewhere (a parent of
// the root, say) gets what the umask leaves.
bool UnderMachineRoot(const std::filesystem::path& path) {
    const std::filesystem::path relative =
        path.lexically_normal().lexically_relative(MachineRoot().lexically_normal());
    // The lexically relative path is empty when the two paths cannot be related, and starts with
    // ".." when the path lies outside the root. For example, with root /r: /r/a gives a (inside),
    // /x gives ../x (outside), and /r itself gives . (inside).
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

bool CreateDirectory(const std::filesystem::path& path) {
    const bool shared = UnderMachineRoot(path);
    // A shared folder starts owner-only and is then widened by ShareNew; any other folder gets
    // 0777 less the umask.
    if (::mkdir(path.c_str(), shared ? 0700 : 0777) != 0) {
        if (errno == EEXIST) return FailWith(ERROR_ALREADY_EXISTS);
        return FailOn(path, errno);
    }
    if (!shared || ShareNew(path, SharedKind::Folder)) return true;
    // ShareNew's error is kept while the new folder is removed, so no folder is left without its
    // shared permissions.
    const DWORD error = GetLastError();
    ::rmdir(path.c_str());
    return FailWith(error);
}

bool CreateDirectories(const std::filesystem::path& path) {
    if (path.empty()) return FailWith(ERROR_PATH_NOT_FOUND);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? true : FailWith(ERROR_ALREADY_EXISTS);
    if (errno != ENOENT) return Fail(errno);
    // "a/b/" names the folder "a/b".
    const std::filesystem::path parent = path.parent_path();
    if (!path.has_filename()) return CreateDirectories(parent);
    // Parents are made first, from the top down through the recursion. An empty parent means a
    // relative name in the current folder.
    if (!parent.empty() && !CreateDirectories(parent)) return false;
    if (CreateDirectory(path)) return true;
    // Made meanwhile by another thread or process.
    return GetLastError() == ERROR_ALREADY_EXISTS && ::stat(path.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

bool MoveFile(const std::filesystem::path& from, const std::filesystem::path& to,
              bool replaceExisting) {
    struct stat src {};
    if (::lstat(from.c_str(), &src) != 0) return FailOn(from, errno);
    struct stat dst {};
    // lstat looks at a symbolic link itself, so a link is moved as a link, not its target.
    const bool targetExists = ::lstat(to.c_str(), &dst) == 0;
    if (targetExists && !replaceExisting) return FailWith(ERROR_ALREADY_EXISTS);

    if (!targetExists) {
        // link() refuses an existing target, so a file that appears meanwhile is not lost.
        if (!S_ISDIR(src.st_mode) && ::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            // The file keeps at least one name throughout, because the new link exists before the
            // old name is removed.
            SyncFolder(to.parent_path());
            return true;
        }
        if (errno == EEXIST) return FailWith(ERROR_ALREADY_EXISTS);
    }
    if (::rename(from.c_str(), to.c_str()) == 0) {
        SyncFolder(to.parent_path());
        return true;
    }
    // Only a move across file systems (EXDEV) goes on to the copy below; any other rename failure
    // is reported against the target.
    if (errno != EXDEV) return FailOn(to, errno);
    if (!S_ISREG(src.st_mode)) return FailWith(ERROR_NOT_SAME_DEVICE);

    const std::filesystem::path tmp = TemporaryBeside(to);
    if (!CopyToTemporary(from, tmp)) return false;
    // Replacing uses rename, which overwrites the target. Otherwise link is used, which fails with
    // EEXIST if a target appeared after the check above.
    const bool placed = replaceExisting ? ::rename(tmp.c_str(), to.c_str()) == 0
                                        : ::link(tmp.c_str(), to.c_str()) == 0;
    // errno is saved first because unlinking the temporary name may change it. The temporary name
    // is removed either way; after a rename it is already gone.
    const int err = errno;
    ::unlink(tmp.c_str());
    if (!placed) return err == EEXIST ? FailWith(ERROR_ALREADY_EXISTS) : FailOn(to, err);
    SyncFolder(to.parent_path());
    // The source is removed last, only once the copy is in place, so any earlier failure leaves it
    // as it was.
    if (::unlink(from.c_str()) != 0) return Fail(errno);
    return true;
}

bool CreateHardLink(const std::filesystem::path& name, const std::filesystem::path& existing) {
    if (::link(existing.c_str(), name.c_str()) == 0) return true;
    switch (errno) {
        case EEXIST:
            return FailWith(ERROR_ALREADY_EXISTS);
        case EXDEV:
            return FailWith(ERROR_NOT_SAME_DEVICE);
        case ENOENT:
            // The file itself, or the new name's folder.
            return ::access(existing.c_str(), F_OK) == 0 ? FailOn(name, ENOENT)
                                                         : FailOn(existing, ENOENT);
        default:
            return Fail(errno);
    }
}

bool ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& out,
                   std::size_t maxSize) {
    out.clear();
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return FailOn(path, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Fail(errno);
    if (S_ISDIR(st.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
    // A file larger than maxSize is refused before reading, with ERROR_INVALID_DATA.
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxSize)
        return FailWith(ERROR_INVALID_DATA);
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    // The file may change size while it is read: stop at its end or at the bound.
    for (;;) {
        if (done == out.size()) {
            // The buffer is full at the bound, so a one-byte probe checks whether the file grew
            // past maxSize. For example, with maxSize 100 and 100 bytes read, one more byte
            // refuses the file, while end of file ends the read.
            if (out.size() >= maxSize) {
                std::uint8_t probe;
                const ssize_t n = ::read(fd.get(), &probe, 1);
                if (n > 0) return FailWith(ERROR_INVALID_DATA);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return Fail(errno);
                break;
            }
            // Otherwise the buffer grows 4096 bytes at a time, never past maxSize, for a file that
            // grew after fstat.
            out.resize(std::min(maxSize, out.size() + 4096));
        }
        const ssize_t n = ::read(fd.get(), out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(errno);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    out.resize(done);
    return true;
}

bool ReplaceFileContents(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         std::optional<unsigned> mode) {
    struct stat st {};
    const bool existed = ::stat(path.c_str(), &st) == 0;
    if (existed) {
        if (S_ISDIR(st.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
        // rename needs only write access to the folder, so the file's own write permission is
        // checked here.
        if (::access(path.c_str(), W_OK) != 0) return Fail(errno);
    } else if (errno != ENOENT) {
        return Fail(errno);
    }
    const auto settle = [&](int fd) {
        if (existed) {
            // Its group as well, where this process may give it.
            (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
            return ::fchmod(fd, st.st_mode & 07777) == 0;
        }
        // A new file takes the given mode if there is one, or else the shared mode that ShareNew
        // sets.
        return mode ? ::fchmod(fd, *mode) == 0 : ShareNew(fd, SharedKind::File);
    };
    const std::filesystem::path tmp = TemporaryBeside(path);
    if (!WriteNewFile(tmp, bytes, settle)) return false;
    // rename replaces the old file in one step, so a reader sees either the old contents or the
    // new ones.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return Fail(err);
    }
    SyncFolder(path.parent_path());
    return true;
}

bool MayWrite(const std::filesystem::path& path) {
    // A denial or missing name goes through FailOn, so a missing folder is reported as
    // ERROR_PATH_NOT_FOUND.
    if (::access(path.c_str(), W_OK) == 0) return true;
    return FailOn(path, errno);
}

bool MayEnter(const std::filesystem::path& path) {
    if (::access(path.c_str(), X_OK) == 0) return true;
    return FailOn(path, errno);
}

}  // namespace platform
