// A close() or a flush to disk that fails, for tests of what code does when the system reports
// one. The failure is installed in a process of its own: it cannot be taken back.
#pragma once

#include <functional>

namespace support {

// Runs `body` in a child process and tells whether it returned true there. The child ends
// without running the parent's exit handlers.
bool PassesInChild(const std::function<bool()>& body);

// The descriptor the next open of this process gets (the lowest one free), or -1. Only a
// process with no other thread opening files can count on it.
int LowestFreeDescriptor();

// From now on, this process's close() of descriptor `fd` fails with `error` and leaves the
// descriptor open. False when the system would not take the rule.
bool FailCloseOf(int fd, int error);

// From now on, this process's flushes to disk (fsync, fdatasync) of descriptor `fd` fail with
// `error`; its close goes on as usual, so a descriptor opened later under the same number
// fails its flushes too. False when the system would not take the rule.
bool FailFlushOf(int fd, int error);

}  // namespace support
