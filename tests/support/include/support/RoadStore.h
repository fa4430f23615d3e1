// The configuration store of a road from a QUIL host to veka's devices, written as the
// configuration wizard writes it: the QUILSP provider, a printer route per device (named
// after the device) with the session that leads to it, and the devices. Each returns false
// when the store refused a value.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Registry.h"

namespace support {

// One value under HKEY_LOCAL_MACHINE\key, the key made when missing.
bool PutStoreValue(const std::string& key, const char* name, platform::DWORD type, const void* data,
                   platform::DWORD size);

// A route to 127.0.0.1:port for terminal address lniata; keepAliveSeconds > 0 sets both
// keep-alive times (idle and answer) to it.
bool WriteQuilRoute(const std::string& device, const std::string& session, std::uint16_t port,
                    const std::string& lniata, std::uint32_t keepAliveSeconds = 0);
// How a File device names each message's file after its name: with the time to the
// millisecond (one message a millisecond at the most), or with the next free number.
enum class FileNames { Stamped, Numbered };
// A File device writing each message to a file of its own in C:\OUT, named after `name`.
bool WriteFileDevice(const std::string& device, const std::string& session, const std::string& name,
                     FileNames names = FileNames::Stamped);
// A named pipe device on the pipe `pipe`.
bool WritePipeDevice(const std::string& device, const std::string& session,
                     const std::string& pipe);
// A document printer ("Printer") on the serial port `port` (9600 8N1, no flow control).
bool WriteSerialPrinter(const std::string& device, const std::string& session,
                        const std::string& port);

}  // namespace support
