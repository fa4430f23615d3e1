/*
 * Gives process services with Win32-style results: the process id, fork hooks, the program's own
 * path, starting a program found on PATH, ending a child, and one-byte wake-ups through a named
 * FIFO. Started programs keep only descriptors 0–2 and get the signal setup of SpawnSignals. A
 * FifoReader opens the FIFO (making it if needed) and Drains it; SignalFifo writes one byte into
 * it and can succeed only while a reader holds it open.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "SpawnSignals.h"

extern char** environ;

namespace platform {

DWORD GetCurrentProcessId() noexcept {
    return static_cast<DWORD>(::getpid());
}

void AtFork(void (*before)(), void (*inParent)(), void (*inChild)()) {
    ::pthread_atfork(before, inParent, inChild);
}

std::filesystem::path ProgramFile() {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return {};
    }
    return path;
}

DWORD StartProgramOnPath(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // posix_spawnp takes non-const pointers but does not change the strings; program and args must
    // outlive the call.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const SpawnSignals spawnSignals;
    pid_t pid = 0;
    const int rc =
        ::posix_spawnp(&pid, program.c_str(), &actions, spawnSignals.Get(), argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // posix_spawnp returns the error number instead of setting errno.
        SetLastError(FromErrno(rc));
        return 0;
    }
    return static_cast<DWORD>(pid);
}

bool EndChildProcess(DWORD pid, int timeoutMs) {
    const auto child = static_cast<pid_t>(pid);
    // A pid of 0 or less is refused, because kill would then signal a process group rather than
    // the child.
    if (child <= 0 || ::kill(child, SIGTERM) != 0) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const pid_t done = ::waitpid(child, nullptr, WNOHANG);
        if (done == child) return true;
        // EINTR is retried; any other failure, such as ECHILD for a process that is not an
        // unreaped child, ends the wait.
        if (done < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= end) return false;
        // Polls every 2 ms until the deadline; for example, a 100 ms timeout gives about 50
        // checks.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool CreateFifo(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0660) == 0) return true;
    struct stat st {};
    // An existing path counts only when it is already a FIFO.
    if (errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) return true;
    SetLastErrorFromErrno();
    return false;
}

bool SignalFifo(const std::filesystem::path& path) {
    // With O_NONBLOCK the open fails at once when no reader has the FIFO open, rather than
    // blocking; the byte is then not sent. A full pipe makes the write fail as well.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const char byte = 1;
    const bool done = ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && ::write(fd, &byte, 1) == 1;
    ::close(fd);
    return done;
}

FifoReader::~FifoReader() {
    Close();
}

bool FifoReader::Open(const std::filesystem::path& path) {
    Close();
    if (!CreateFifo(path)) return false;
    // A non-blocking read open succeeds without any writer present.
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) SetLastErrorFromErrno();
    return m_fd >= 0;
}

std::size_t FifoReader::Drain() {
    std::size_t count = 0;
    char buffer[256];
    // At most 1024 reads of 256 bytes (262144 bytes) per call; the loop stops on an empty pipe (-1
    // with EAGAIN) or when no writer is left (0).
    for (int round = 0; m_fd >= 0 && round < 1024; ++round) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0) break;
        count += static_cast<std::size_t>(got);
    }
    return count;
}

void FifoReader::Close() noexcept {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

}  // namespace platform
