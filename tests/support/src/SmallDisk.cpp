/*
 * Gives the calling thread a private mount namespace with a size-limited tmpfs on a folder, so
 * that a test can fill that disk and get ENOSPC without touching any other disk. The constructor
 * opens the thread's current namespace, unshares, makes the mounts private and mounts the tmpfs.
 * The destructor detaches the mount and goes back to the saved namespace. Refuse records the
 * failing step with errno's text. Fill and Free do nothing unless the mount succeeded.
 */
#include "support/SmallDisk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace support {

namespace {

constexpr const char* kFiller = "filler";

}  // namespace

SmallDisk::SmallDisk(const std::filesystem::path& folder, std::size_t bytes)
    : m_folder(folder), m_bytes(bytes) {
    m_mounted = Mount();
}

bool SmallDisk::Mount() {
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
    // A handle on the namespace from before unshare lets the destructor return to it with setns.
    m_outer = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
    if (m_outer < 0) return Refuse("open /proc/thread-self/ns/mnt");
    if (::unshare(CLONE_NEWNS) != 0) return Refuse("unshare");
    // Set right after unshare, so that the destructor returns to the old namespace even when a
    // later step fails.
    m_entered = true;
    // Nothing mounted here reaches the namespace the thread came from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return Refuse("make the mounts private");
    // For 1048576 bytes the options read "size=1048576,mode=0755".
    const std::string options = "size=" + std::to_string(m_bytes) + ",mode=0755";
    if (::mount("smalldisk", m_folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return Refuse("mount a tmpfs");
    return true;
}

SmallDisk::~SmallDisk() {
    if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
    // Fails while a thread started meanwhile still lives: the thread then stays where it is,
    // with nothing mounted there any more.
    if (m_entered) static_cast<void>(::setns(m_outer, CLONE_NEWNS));
    if (m_outer >= 0) ::close(m_outer);
}

bool SmallDisk::Refuse(const char* step) {
    m_refusal =
        std::string("no disk of its own for the test (") + step + "): " + std::strerror(errno);
    return false;
}

bool SmallDisk::Fill() const {
    if (!m_mounted) return false;
    const int fd =
        ::open((m_folder / kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    static const char kBlock[65536] = {};
    bool full = false;
    // Bounded: the disk holds no more than its size.
    for (std::size_t written = 0, tries = 0; written <= m_bytes && tries < 1000; ++tries) {
        const ssize_t n = ::write(fd, kBlock, sizeof kBlock);
        // An interrupted write is retried but still counts as a try.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Only ENOSPC counts as full; a zero-byte write or any other error returns false.
            full = n < 0 && errno == ENOSPC;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return full;
}

void SmallDisk::Free() const {
    // Unlinking the filler gives its space back to the disk.
    if (m_mounted) ::unlink((m_folder / kFiller).c_str());
}

}  // namespace support
