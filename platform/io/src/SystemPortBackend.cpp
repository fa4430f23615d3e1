// The system backend: the ports of this machine, by the port map, over its terminal and
// printer devices.
#include "platform/PortBackend.h"

#include "platform/ParallelPort.h"
#include "platform/PortMap.h"
#include "platform/SerialPort.h"

namespace platform {

namespace {

class SystemBackend final : public PortBackend {
public:
    std::unique_ptr<SerialLine> OpenSerial(const std::string& name) override {
        // An empty path means the port map has no device for this name; the caller then gets null
        // with ERROR_FILE_NOT_FOUND as the last error.
        const std::string path = PortDevicePath(name);
        if (path.empty()) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        return OpenSerialDevice(path);
    }

    std::unique_ptr<ParallelLine> OpenParallel(const std::string& name) override {
        // Same lookup and failure as OpenSerial, but the path is opened as a printer device.
        const std::string path = PortDevicePath(name);
        if (path.empty()) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        return OpenParallelDevice(path);
    }

    std::vector<std::string> EnumPorts() override { return EnumerateMachinePorts(); }

    bool GetDefaultCommConfig(const std::string& name, Dcb& dcb) override {
        // Any failure of the defaults lookup is reported as ERROR_FILE_NOT_FOUND, whatever its
        // cause.
        if (GetPortDefaults(name, dcb)) return true;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }

    bool SetDefaultCommConfig(const std::string& name, const Dcb& dcb) override {
        if (SetPortDefaults(name, dcb)) return true;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
};

}  // namespace

PortBackend& SystemPortBackend() {
    // A function-local static is built once, on the first call (initialization is thread-safe), so
    // every caller shares this one backend.
    static SystemBackend backend;
    return backend;
}

}  // namespace platform
