// The processor time each thread of this process has used, read from the system's own count
// for each thread, so that a road's processor time per message can be told apart by thread:
// the program's threads (bound to the first processor alone) against the benchmark's own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace bench {

class ThreadTimes {
public:
    struct Thread {
        std::string name;
        bool firstProcessorOnly = false;  // bound to processor 0 and no other
        std::uint64_t nanoseconds = 0;    // on a processor since the thread began
    };
    using Snapshot = std::map<int, Thread>;  // by thread id

    // Every thread of this process that is running now.
    static Snapshot Take() {
        Snapshot threads;
        std::error_code ec;
        for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::filesystem::path dir = it->path();
            Thread thread;
            std::uint64_t ns = 0;
            if (!(std::ifstream(dir / "schedstat") >> ns)) continue;  // it has ended
            thread.nanoseconds = ns;
            std::getline(std::ifstream(dir / "comm"), thread.name);
            std::ifstream status(dir / "status");
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("Cpus_allowed_list:", 0) != 0) continue;
                thread.firstProcessorOnly = line.substr(line.find_last_of(" \t") + 1) == "0";
                break;
            }
            threads[std::stoi(dir.filename().string())] = thread;
        }
        return threads;
    }

    // What each thread used from `before` to `after`, largest first; a thread that began in
    // between counts from its start, one that ended in between not at all.
    static std::vector<Thread> Between(const Snapshot& before, const Snapshot& after) {
        std::vector<Thread> used;
        for (const auto& [id, thread] : after) {
            const auto was = before.find(id);
            Thread share = thread;
            if (was != before.end())
                share.nanoseconds -= std::min(share.nanoseconds, was->second.nanoseconds);
            if (share.nanoseconds > 0) used.push_back(share);
        }
        std::sort(used.begin(), used.end(),
                  [](const Thread& a, const Thread& b) { return a.nanoseconds > b.nanoseconds; });
        return used;
    }
};

}  // namespace bench
