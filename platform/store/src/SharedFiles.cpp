#include "platform/SharedFiles.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SharedGroup.h"
#include "platform/Mutex.h"
#include "platform/Win32Error.h"

namespace platform {

namespace {

constexpr std::size_t kMaxGroupBuffer = 1 << 20;

struct GroupState {
    Mutex lock;
    std::string storeName TREVO_GUARDED_BY(lock);     // what LoadSharedGroup found
    std::string resolvedName TREVO_GUARDED_BY(lock);  // the last name resolved, and its group
    gid_t resolvedGid TREVO_GUARDED_BY(lock) = 0;
};

GroupState& Groups() {
    static GroupState state;
    return state;
}

// The process's umask, read without changing it where the system tells it.
mode_t CurrentUmask() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[1024];
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (n > 0) {
            text[n] = '\0';
            if (const char* at = std::strstr(text, "\nUmask:"))
                return static_cast<mode_t>(std::strtoul(at + 7, nullptr, 8) & 0777);
        }
    }
    // Read by setting it: for that instant it is at its narrowest, never wider.
    // The lock guards the process's umask itself, not a member.
    static Mutex lock;
    const Mutex::Guard guard(lock);
    const mode_t mask = ::umask(0777);
    ::umask(mask);
    return mask;
}

// The group's number for a name or a number in decimal; false when there is none.
bool Resolve(const std::string& name, gid_t& gid) {
    char* end = nullptr;
    const unsigned long number = std::strtoul(name.c_str(), &end, 10);
    if (!name.empty() && *end == '\0' && name[0] != '-' && number <= 0xFFFFFFFEul) {
        gid = static_cast<gid_t>(number);
        return true;
    }
    std::vector<char> buffer(4096);
    for (;;) {
        group entry{};
        group* found = nullptr;
        const int rc = ::getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < kMaxGroupBuffer) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr) return false;
        gid = found->gr_gid;
        return true;
    }
}

// The group to give, if one is named: the environment's, else the store's. False with
// errno EINVAL when the name is not a group of this machine.
bool NamedGroup(bool& named, gid_t& gid) {
    GroupState& state = Groups();
    std::string name;
    if (const char* env = std::getenv("TREVO_GROUP"); env && *env) name = env;
    const Mutex::Guard guard(state.lock);
    if (name.empty()) name = state.storeName;
    named = !name.empty();
    if (!named) return true;
    if (name != state.resolvedName) {
        if (!Resolve(name, gid)) {
            errno = EINVAL;
            return false;
        }
        state.resolvedName = name;
        state.resolvedGid = gid;
    }
    gid = state.resolvedGid;
    return true;
}

// The group, then the mode (a change of group may clear the set-group-id bit).
template <typename StatFn, typename ChownFn, typename ChmodFn>
bool Apply(SharedKind kind, StatFn statOf, ChownFn chownTo, ChmodFn chmodTo) {
    bool named = false;
    gid_t gid = 0;
    struct stat st {};
    bool ok = NamedGroup(named, gid) && statOf(st) == 0;
    if (ok && named && st.st_gid != gid) ok = chownTo(gid) == 0;
    if (ok) ok = chmodTo(static_cast<mode_t>(SharedMode(kind))) == 0;
    if (!ok) SetLastErrorFromErrno();
    return ok;
}

}  // namespace

unsigned SharedMode(SharedKind kind) {
    const mode_t others = ~CurrentUmask() & (kind == SharedKind::Folder ? 05 : 04);
    return kind == SharedKind::Folder ? (S_ISGID | 0770 | others) : (0660 | others);
}

bool ShareNew(int fd, SharedKind kind) {
    return Apply(
        kind, [fd](struct stat& st) { return ::fstat(fd, &st); },
        [fd](gid_t gid) { return ::fchown(fd, static_cast<uid_t>(-1), gid); },
        [fd](mode_t mode) { return ::fchmod(fd, mode); });
}

bool ShareNew(const std::filesystem::path& path, SharedKind kind) {
    const char* p = path.c_str();
    return Apply(
        kind, [p](struct stat& st) { return ::stat(p, &st); },
        [p](gid_t gid) { return ::chown(p, static_cast<uid_t>(-1), gid); },
        [p](mode_t mode) { return ::chmod(p, mode); });
}

int OpenShared(const std::filesystem::path& path, int flags) {
    flags &= ~(O_CREAT | O_EXCL);
    // Made here, or opened as another process made it; one that goes in between is made
    // again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            if (ShareNew(fd, SharedKind::File)) return fd;
            const int err = errno;
            ::close(fd);
            ::unlink(path.c_str());
            errno = err;
            return -1;
        }
        if (errno != EEXIST) return -1;
        fd = ::open(path.c_str(), flags);
        if (fd >= 0 || errno != ENOENT) return fd;
    }
    errno = EBUSY;
    return -1;
}

NewSharedFile MakeSharedFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EEXIST ? NewSharedFile::There : NewSharedFile::Failed;
    const bool shared = ShareNew(fd, SharedKind::File);
    const int err = errno;
    ::close(fd);
    errno = err;
    return shared ? NewSharedFile::Made : NewSharedFile::NotShared;
}

namespace detail {

bool TakeStoreGroup(const std::string& name) {
    gid_t gid = 0;
    const bool known = name.empty() || Resolve(name, gid);
    GroupState& state = Groups();
    const Mutex::Guard guard(state.lock);
    state.storeName = name;
    return known;
}

}  // namespace detail

}  // namespace platform
