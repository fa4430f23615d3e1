// What the shell's tests share: a machine root with the program's string table, direct
// access to the store beside the program's facade, devices that record what reaches them,
// a constructor that records what it was asked to make, and the boxes put to the operator.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Device.h"
#include "core/OperatorQuestion.h"
#include "core/Registry.h"
#include "notify/Notify.h"
#include "platform/Registry.h"
#include "res/VekaStringTable.h"
#include "shell/DeviceList.h"
#include "support/FakeClockScope.h"
#include "support/LogLines.h"
#include "support/OperatorScopes.h"
#include "support/StoreSeed.h"
#include "support/TempRoot.h"

namespace shelltest {

inline const std::string kRoot = "Software\\The TREVO Group\\Common TREVO API";
inline const std::string kKeyRoot = kRoot + "\\Applications\\TREVO VEKA";

using support::KeyExists;
using support::PutDword;
using support::PutString;

// The lines of the machine's log that contain `text`.
inline std::vector<std::string> LogLines(const std::string& text) {
    return support::LinesContaining(Notify::ReadLog(), text);
}

// The machine's "Software" key, which every machine has.
inline void CreateSoftwareKey() {
    support::CreateKey("Software");
}

// A device key below the application key.
inline void PutDevice(const std::string& key, const std::string& type,
                      std::optional<std::uint32_t> enabled = 1u) {
    PutString(kKeyRoot + "\\" + key, "Device Type", type);
    if (enabled) PutDword(kKeyRoot + "\\" + key, "Enabled", *enabled);
}

// A device that writes what reaches it into a shared journal ("Device 01 connect 1").
class FakeDevice : public core::CDevice {
public:
    FakeDevice(const shell::DeviceOrder& order, std::vector<std::string>& journal,
               std::unique_ptr<core::CHostTrevo> host = nullptr)
        : m_journal(journal) {
        PreCreateDevice(order.key, "Name " + order.key, "Session " + order.key, order.typeName,
                        std::move(host));
    }
    ~FakeDevice() override { Note("deleted"); }

    bool SendToDevice() override { return true; }
    void OnHostReceive() override { Note("receive"); }
    void OnResource(long f) override { Note("resource " + std::to_string(f)); }
    void OnConnect(long f) override { Note("connect " + std::to_string(f)); }
    void OnDisconnect(long f) override { Note("disconnect " + std::to_string(f)); }
    void OnSend(long f) override { Note("send " + std::to_string(f)); }
    void OnSystemAvailable(long f) override { Note("available " + std::to_string(f)); }
    void OnLock(long f) override { Note("lock " + std::to_string(f)); }
    void OnUnLock(long f) override { Note("unlock " + std::to_string(f)); }
    void ShutDown() override {
        Note("shutdown");
        if (m_bThrowOnShutDown) throw std::runtime_error("stuck");
    }

    bool m_bThrowOnShutDown = false;

private:
    void Note(const std::string& what) { m_journal.push_back(GetDeviceKey() + " " + what); }
    std::vector<std::string>& m_journal;
};

// Records every order and makes a FakeDevice for it; a key listed in throwFor throws.
struct RecordingConstructor {
    std::vector<shell::DeviceOrder> orders;
    std::vector<std::string> journal;
    std::vector<std::string> throwFor;
    // Devices get a host link, but for the passport reader.
    bool withHosts = false;

    shell::DeviceConstructor Function() {
        return [this](const shell::DeviceOrder& order) -> std::unique_ptr<core::CDevice> {
            orders.push_back(order);
            for (const std::string& key : throwFor)
                if (key == order.key) throw std::runtime_error("cannot open " + key);
            std::unique_ptr<core::CHostTrevo> host;
            if (withHosts && order.deviceClass != shell::DeviceClass::Passport)
                host = std::make_unique<core::CHostTrevo>(order.key, "HOST", false, false, "",
                                                          false, false);
            return std::make_unique<FakeDevice>(order, journal, std::move(host));
        };
    }
};

// A machine root with the program's strings, a fresh store facade and a sink that records
// the boxes put to the operator (each answered OK).
class ShellTest : public support::TempRootTest {
protected:
    void SetUp() override {
        res::RegisterVekaStrings();
        CRegistryBase::SetAccessLevel(CRegistryBase::ACCESS_UNDECIDED);
        CRegistry::ForgetAccessMethod();
        CreateSoftwareKey();
        sink.emplace([this](const std::string& text, const std::string&, std::uint32_t) {
            boxes.push_back(text);
            return core::IDOK;
        });
    }
    void TearDown() override { sink.reset(); }

    std::vector<std::string> boxes;
    std::optional<support::OperatorSinkScope> sink;
};

}  // namespace shelltest
