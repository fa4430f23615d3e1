// The network events a socket reports (FD_READ ... FD_CLOSE), and the record of those that
// happened, each with its error code: what network-event waits (platform/NetworkEvents.h)
// give back, and what the arming rules behind them fill in.
#pragma once

namespace platform {

enum : long {
    FD_READ = 0x01,
    FD_WRITE = 0x02,
    FD_OOB = 0x04,
    FD_ACCEPT = 0x08,
    FD_CONNECT = 0x10,
    FD_CLOSE = 0x20,
    FD_ALL_EVENTS = 0x3F,
};
inline constexpr int FD_MAX_EVENTS = 10;

// The events that happened since the last enumeration, each with its error code.
struct NetworkEventRecord {
    long events = 0;
    int errors[FD_MAX_EVENTS] = {};

    // The error code that came with one event bit (FD_READ ... FD_CLOSE).
    int ErrorOf(long eventBit) const;
    void Add(long eventBit, int error);
    bool Has(long eventBit) const { return (events & eventBit) != 0; }
};

}  // namespace platform
