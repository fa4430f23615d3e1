/*
 * Drives a parallel port through the base class's parallel line slot. startDocPort opens the
 * mapped device and stores the line; endDocPort flushes, cancels and drops it; the same m_openLock
 * serializes the two, so concurrent starts open one line. Reads and writes work on their own copy
 * of the current line and fail with 0 when none is open.
 */
#include "ports/LptLineservice.h"

#include <string>

#include "Logs.h"
#include "PortIo.h"
#include "platform/PortBackend.h"
#include "platform/Win32Error.h"

using lineserv::devicePath;
using lineserv::lptLog;
using platform::DWORD;

LptLineservice::LptLineservice(const char* name) : Lineservice(name) {}

// Ending here flushes and cancels a line still open when the object goes.
LptLineservice::~LptLineservice() {
    static_cast<void>(endDocPort());
}

// Any line counts, serial or parallel.
int LptLineservice::getPortState() {
    return getPortName() && hasLine() ? 1 : 0;
}

int LptLineservice::startDocPort() {
    platform::CriticalSection::Guard hold(m_openLock);
    const char* name = getPortName();
    if (!name) return 0;
    // Already open: returns 1 without opening the device again.
    if (hasLine()) return 1;
    std::shared_ptr<platform::ParallelLine> line =
        platform::CurrentPortBackend().OpenParallel(devicePath(name));
    if (!line) return 0;
    setParallelLine(std::move(line));
    return 1;
}

// Returns 1 whether or not a line was open and whether or not the flush succeeded.
int LptLineservice::endDocPort() {
    platform::CriticalSection::Guard hold(m_openLock);
    std::shared_ptr<platform::ParallelLine> line = parallelLine();
    if (!line) return 1;
    static_cast<void>(lineserv::flushLine(*line, lptLog(), getPortName()));
    // Other threads may still hold their own copy of the line when it is cancelled here.
    line->Cancel();
    setParallelLine(nullptr);
    return 1;
}

// Returns 1 only when bytes were read; a zero size checks the line status and then returns 0.
int LptLineservice::readPort(std::uint8_t* buffer, std::uint32_t size, std::uint32_t* read) {
    std::shared_ptr<platform::ParallelLine> line = parallelLine();
    if (!line || !read || (!buffer && size)) return 0;
    *read = 0;
    DWORD errors = 0;
    platform::ComStat stat;
    if (!line->ClearCommError(errors, &stat)) {
        lineserv::logLastError(lptLog(), getPortName(), "ClearCommError2 failed retCode");
        return 0;
    }
    // Without a poll limit the read takes what is there; with one it looks for the first
    // byte once a millisecond, up to the limit.
    DWORD count = 0;
    if (size && !line->Read(buffer, size, count, m_readPolls)) {
        count = 0;
        // Logs the failure's error bits and records the last status text.
        static_cast<void>(clearPortStatusError());
    }
    *read = count;
    return count != 0 ? 1 : 0;
}

int LptLineservice::writePort(std::uint8_t* buffer, std::uint32_t size, std::uint32_t* written) {
    std::uint32_t ignored = 0;
    if (!written) written = &ignored;
    std::shared_ptr<platform::ParallelLine> line = parallelLine();
    if (!line || (!buffer && size)) return 0;
    *written = 0;
    DWORD count = 0;
    const bool ok =
        line->Write(buffer, size, count, m_writePolls == 0 ? platform::MAXDWORD : m_writePolls);
    return lineserv::finishWrite(*this, lptLog(), ok, count, size, written);
}

int LptLineservice::flushBuffer() {
    std::shared_ptr<platform::ParallelLine> line = parallelLine();
    if (!line) return 0;
    return lineserv::flushLine(*line, lptLog(), getPortName()) ? 1 : 0;
}
