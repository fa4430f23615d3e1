// A host link with its connection side and its surroundings replaced by recorders: the
// connection hooks it calls, the bytes it sends to the host and the values it keeps in the
// configuration store.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/HostTrevo.h"
#include "support/Hex.h"
#include "support/TempRoot.h"

namespace hosttest {

// Keeps configuration values in a map keyed by the (key, name) pair, so a test can seed values
// before the link runs and inspect what the link wrote afterwards.
class MemoryRegistry : public core::IHostRegistry {
public:
    using Value = std::variant<std::uint32_t, std::string>;

    // A missing pair and a pair that holds a string both return false, and value keeps whatever
    // the caller put in it.
    bool QueryDWORD(const std::string& key, const std::string& name,
                    std::uint32_t& value) override {
        const auto it = values.find({key, name});
        if (it == values.end() || !std::holds_alternative<std::uint32_t>(it->second)) return false;
        value = std::get<std::uint32_t>(it->second);
        return true;
    }
    // Both setters go through Set, so each call counts in writes even when it stores the same
    // value again.
    bool SetDWORD(const std::string& key, const std::string& name, std::uint32_t value) override {
        return Set(key, name, value);
    }
    bool SetString(const std::string& key, const std::string& name,
                   const std::string& value) override {
        return Set(key, name, value);
    }
    // As the program's store: a write that changes a value moves the version (0: none kept).
    std::uint64_t Version() override { return version; }
    // Returns the variant as stored, of either type; TempHold uses it to tell a numeric value from
    // a text one.
    std::optional<Value> Get(const std::string& key, const std::string& name) const {
        const auto it = values.find({key, name});
        if (it == values.end()) return std::nullopt;
        return it->second;
    }

    // Public so a test can clear or seed it directly; that path skips Set, so it neither counts in
    // writes nor moves version.
    std::map<std::pair<std::string, std::string>, Value> values;
    // Left at 0, the version never moves. If a test sets it to 1, a write of a different value
    // makes it 2 and a write of an equal value leaves it at 1.
    std::uint64_t version = 0;
    // Counts every Set call, including those that change nothing.
    int writes = 0;

private:
    bool Set(const std::string& key, const std::string& name, const Value& value) {
        ++writes;
        // operator[] creates a new entry holding the uint32 value 0, so a first write is compared
        // against 0: with version kept, a first write of 0 leaves the version alone, while a first
        // write of 5 or of any string moves it.
        Value& kept = values[{key, name}];
        if (version != 0 && kept != value) ++version;
        kept = value;
        return true;
    }
};

// Records each string the link sends to the host and always reports success, so a send never fails
// in these tests.
class CapturingControl : public core::IHostControl {
public:
    bool SendString(const std::string& data) override {
        sent.push_back(data);
        return true;
    }
    std::vector<std::string> sent;
};

// Mirrors the link's constructor flags plus two judge settings that are applied after
// construction; everything defaults to off or empty, so Make({}) builds the plain link.
struct Options {
    bool bCRtoCRLF = false;
    bool bPassThrough = false;
    std::string strEndOfOutput;
    bool bSpecialActions = false;
    bool bDeliverCT = false;
    bool bControlFrames = false;
    bool bPlatformTitle = false;
};

// Builds the link for device "Device 01" and host "HOST". The connection hooks only append a line
// of text to calls, so a test can check which hooks fired and in what order.
class TestHostTrevo : public core::CHostTrevo {
public:
    explicit TestHostTrevo(const Options& o)
        : CHostTrevo("Device 01", "HOST", o.bCRtoCRLF, o.bPassThrough, o.strEndOfOutput,
                     o.bSpecialActions, o.bDeliverCT) {
        // The constructor does not take these two settings, so they are written into the judge
        // after the base class is built.
        m_judge.m_settings.m_bControlFrames = o.bControlFrames;
        m_judge.m_settings.m_bPlatformTitle = o.bPlatformTitle;
        // The two host names are different, so the target that HostStartReconnect records shows
        // which of them was current.
        m_strLastGoodHost = "GOODHOST";
        m_strCurrentHost = "OTHERHOST";
    }

    void OnConnect(long lFlag) override { calls.push_back("OnConnect " + std::to_string(lFlag)); }
    void HostStartReconnect() override {
        // m_strCurrentHost is read while m_csState is held.
        platform::CriticalSection::Guard lock(m_csState);
        calls.push_back("HostStartReconnect to " + m_strCurrentHost);
    }
    void IssueChangeChange() override { calls.push_back("IssueChangeChange"); }
    // The frame may hold any byte, so it is recorded as hex to keep the entry comparable as plain
    // text.
    void AddHostsFromControlFrame(const std::string& frame) override {
        calls.push_back(
            "AddHostsFromControlFrame " +
            support::ToHex({reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()}));
    }

    std::vector<std::string> calls;
};

// Turns hex text into a raw byte string; for example "C3 D9 4E" gives a string of three bytes.
inline std::string Msg(const char* hex) {
    const auto bytes = support::FromHex(hex);
    return {bytes.begin(), bytes.end()};
}

// The inverse of Msg; tests compare hex forms so that a mismatch shows control bytes readably.
inline std::string Hex(const std::string& s) {
    return support::ToHex({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

// One host link as a device drives it: each host message is judged and answered, and the
// answer goes to the host through the control.
class HostLinkTest : public ::testing::Test {
protected:
    // host is an optional, so each call replaces the link with a fresh one. control and registry
    // are fixture members that outlive it, so stored values carry over into the next Make unless a
    // test clears them.
    void Make(const Options& o) {
        host.emplace(o);
        host->SetHostControl(&control);
        host->SetRegistry(&registry);
        host->SetConnectionState(core::CONNECTION_CONNECTED);
    }

    // What the device does with a message from the host; returns the verdict and leaves
    // the delivered text in `delivered` and the acknowledgement sent in `wire` (hex).
    int Receive(const char* hex, char cDeviceStatusAfterWrite = '0') {
        // The host state and device status are reset before each message, so a hold or status left
        // by an earlier message does not change how this one is judged.
        host->SetHostState(core::HOST_AVAIL);
        host->SetDeviceStatus('0');
        // MsgFromHost works on this buffer in place, so after the call delivered holds the text as
        // it goes to the device.
        delivered = Msg(hex);
        const int verdict = host->MsgFromHost(delivered);
        std::string ack;
        switch (verdict) {
            // The status after the write is set before the acknowledgement is built, so the
            // acknowledgement carries the device's state after it took the text.
            case core::SEND_BUFFER_TO_DEVICE_AND_ACK_HOST:
                host->SetDeviceStatus(cDeviceStatusAfterWrite);
                ack = host->MsgAckToHostCreate();
                break;
            case core::ACK_HOST_ONLY:
                ack = host->MsgAckToHostCreate();
                break;
            // A repeated message is answered with the out-of-sequence reply, not a fresh
            // acknowledgement.
            case core::REPEAT_ACK_TO_HOST:
                ack = host->MsgOutOfSequenceToHostCreate();
                break;
            // Any other verdict sends nothing, so wire ends up empty.
            default:
                break;
        }
        // Cleared so that wire reflects only what this message sent.
        control.sent.clear();
        wire.clear();
        if (!ack.empty()) {
            EXPECT_TRUE(host->MsgSendToHost(ack, true));
            // Only the last string sent is kept, as hex.
            if (!control.sent.empty()) wire = Hex(control.sent.back());
        }
        return verdict;
    }

    // Reads the "Temp Hold" pair under the application key plus "\\Device 01" and gives "none"
    // unless both values are there. The hold is expected to be a number. A text TSN is shown
    // quoted; a numeric one is shown as two hex digits, for example 1 as "0x01".
    std::string TempHold() const {
        const std::string key = std::string(core::CHostTrevo::kApplicationKey) + "\\Device 01";
        const auto hold = registry.Get(key, "Temp Hold");
        const auto ltsn = registry.Get(key, "Temp Hold Ltsn");
        if (!hold || !ltsn) return "none";
        std::string out = "hold=" + std::to_string(std::get<std::uint32_t>(*hold)) + " ltsn=";
        if (std::holds_alternative<std::string>(*ltsn)) {
            out += "'" + std::get<std::string>(*ltsn) + "'";
        } else {
            char text[16];
            std::snprintf(text, sizeof text, "0x%02X", std::get<std::uint32_t>(*ltsn));
            out += text;
        }
        return out;
    }

    // Declared first, so it is destroyed after the store, control and link that follow it.
    support::TempRoot root;
    MemoryRegistry registry;
    CapturingControl control;
    // Empty until Make, which a test may call again to rebuild the link for each case.
    std::optional<TestHostTrevo> host;
    std::string delivered;
    std::string wire;
};

}  // namespace hosttest
