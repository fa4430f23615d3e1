// A host message that a device could not write is not lost: the host hears the failure,
// sends the same message again with the same sequence letter, and the device writes it then,
// once. One row per device kind that writes to a port or to a printer session. For the
// host's first try the port is not there, or, where the device's first write opens a
// session that asks the host for a reset, the printer refuses the write once in a session
// already open, or the device gives the message up itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "DeviceHarness.h"
#include "core/OperatorQuestion.h"
#include "devices/DeviceAsyncMini.h"
#include "devices/DevicePrinter.h"
#include "devices/DevicePrinterATB2.h"
#include "devices/DevicePrinterATB2KDM.h"
#include "devices/DevicePrinterKDM.h"
#include "devices/DevicePrinterMitosaSCN.h"
#include "devices/DevicePrinterTNVKDM.h"
#include "printersim/CouponPrinter.h"
#include "printersim/FormPrinter.h"
#include "printersim/LinePrinter.h"
#include "support/FakeClockScope.h"
#include "support/OperatorScopes.h"
#include "support/PortPathScope.h"
#include "support/PtyPair.h"

namespace devkinds {
namespace {

const char* kPrintersKey = "Software\\The TREVO Group\\TREVODeviceManager\\Printers\\";

// The far end of the device's port: whatever it was given, as one text.
class FarEnd {
public:
    virtual ~FarEnd() = default;
    virtual std::string Path() const = 0;
    virtual std::string Received() = 0;
    // The printer refuses the next write asked of it (where it can).
    virtual void RefuseNextWrite() {}
    // The host's message, the same at both tries.
    virtual std::string Message() const { return HostMessage("C2 C1", "BARESENT"); }
};

class BareLine final : public FarEnd {
public:
    std::string Path() const override { return m_line.path(); }
    std::string Received() override {
        const auto bytes = m_line.ReadAvailable(std::chrono::milliseconds(0));
        m_seen.append(bytes.begin(), bytes.end());
        return m_seen;
    }

private:
    support::PtyPair m_line;
    std::string m_seen;
};

class FramedLine final : public FarEnd {
public:
    explicit FramedLine(printersim::LineKind kind) : m_sim(kind) { EXPECT_TRUE(m_sim.Start()); }
    std::string Path() const override { return m_sim.LinePath(); }
    std::string Received() override {
        const auto bytes = m_sim.Received();
        return {bytes.begin(), bytes.end()};
    }

private:
    printersim::LinePrinter m_sim;
};

// The async-mini terminal on a line that loses the first frames written to it: they are
// neither heard nor answered. What it heard, as one text of the frames' data.
class LossyLine final : public FarEnd {
public:
    explicit LossyLine(std::size_t lost) : m_lost(lost), m_sim(printersim::LineKind::AsyncMini) {
        auto count = std::make_shared<std::atomic<std::size_t>>(0);
        m_sim.SetAnswerer(
            [count,
             lost](const printersim::LineFrame& f) -> std::optional<std::vector<std::uint8_t>> {
                if (++*count <= lost) return std::nullopt;
                return printersim::LinePrinter::DefaultAnswer(printersim::LineKind::AsyncMini, f);
            });
        EXPECT_TRUE(m_sim.Start());
    }
    std::string Path() const override { return m_sim.LinePath(); }
    std::string Received() override {
        const auto frames = m_sim.Frames();
        std::string heard;
        for (std::size_t i = m_lost; i < frames.size(); ++i)
            heard.append(frames[i].data.begin(), frames[i].data.end());
        return heard;
    }

private:
    std::size_t m_lost;
    printersim::LinePrinter m_sim;
};

class FormsLine final : public FarEnd {
public:
    explicit FormsLine(bool bTicketFrames = false) : m_sim(bTicketFrames) {
        EXPECT_TRUE(m_sim.Start());
    }
    std::string Path() const override { return m_sim.LinePath(); }
    std::string Received() override {
        std::string all;
        for (const auto& d : m_sim.Documents()) all += d;
        return all + m_sim.CurrentDocument();
    }
    void RefuseNextWrite() override {
        auto left = std::make_shared<std::atomic<int>>(1);
        m_sim.SetScript([left](const printersim::FormRequest& r) {
            if (r.letter != 'W' || left->fetch_sub(1) <= 0)
                return std::optional<printersim::FormAnswer>();
            return std::optional<printersim::FormAnswer>(
                {printersim::FormAnswer::Kind::Refused, "", 7});
        });
    }

private:
    printersim::FormPrinter m_sim;
};

// The ticket printer on numbered stock: at the first try the wrong stock is loaded, and the
// operator cancels the message (and then loads the right stock). The message opens a run of
// one ticket; its header is not printed.
class TicketsLine final : public FarEnd {
public:
    TicketsLine()
        : m_sink([this](const std::string&, const std::string&, std::uint32_t) {
              m_sim.SetStockCode("05");
              return core::IDCANCEL;
          }) {
        m_sim.SetStockCode("07");
        m_sim.SetBarCodes({"TKT0000000009X", "TKT0000000009X"});
        EXPECT_TRUE(m_sim.Start());
    }
    std::string Path() const override { return m_sim.LinePath(); }
    std::string Received() override {
        std::string all;
        for (const auto& d : m_sim.Documents()) all += d;
        return all + m_sim.CurrentDocument();
    }
    std::string Message() const override {
        return HostMessage("C1 C1", "0000000009 01 ABCDEFRESENT");
    }

private:
    printersim::FormPrinter m_sim;
    support::OperatorSinkScope m_sink;
};

// The coupon printer: the text of every frame it was sent, each followed by '|'.
class CouponLine final : public FarEnd {
public:
    CouponLine() { EXPECT_TRUE(m_sim.Start()); }
    std::string Path() const override { return m_sim.LinePath(); }
    std::string Received() override {
        std::string all;
        for (const auto& text : m_sim.FrameTexts()) all += text + "|";
        return all;
    }

private:
    printersim::CouponPrinter m_sim;
};

// How the host's first try fails, and what the host sees of the device.
enum class Exchange {
    // The port is not there; the device acknowledges each message.
    MissingPort,
    // The device's first write opens a printer session that asks the host for a reset and
    // drops the message: the session is opened and the host has reset before the first
    // try, which the printer refuses.
    RefusedInSession,
    // The port is not there; the coupon printer's own reply answers a printer command of
    // the host (its clock is a fake one that moves itself: the port's opening pauses 3 s).
    CouponCommand,
    // As CouponCommand, for a pectab record: the device holds the host's message ('5') and
    // answers it with the printer's reply.
    CouponJob,
    // The line is there; the device gives the message of the first try up unwritten.
    GivenUp,
    // The line is there and loses the first try's writes: the device gives the message up
    // after its third unanswered write ('3') (its clock is a fake one that moves itself: each
    // write waits 2 s for the answer).
    Unanswered,
};

struct ResendCase {
    const char* name;
    const char* type;
    std::function<std::unique_ptr<FarEnd>()> far;
    std::function<std::unique_ptr<core::CDevice>()> make;
    // The status the host hears for the failed try ('\0': none, the device drops the buffer
    // and goes to sleep), and for the written one ('\0': the printer's own reply answers it).
    char failed;
    char written;
    Exchange exchange = Exchange::MissingPort;
};

void PrintTo(const ResendCase& row, std::ostream* os) {
    *os << row.name;
}

class ResendAfterFailedWriteTest : public DeviceEndToEnd,
                                   public ::testing::WithParamInterface<ResendCase> {
protected:
    void TearDown() override {
        device.reset();
        DeviceEndToEnd::TearDown();
    }
    void Configure(const char* type) {
        const std::string key = DeviceKey();
        PutString(key, "Device Type", type);
        PutString(key, "Device Name", "Resends");
        PutSerialLine(key, "COM5");
        PutDword(key, "Answer Back", 0);
        PutString(key, "Bin Choice", "Manual Sheet Feeder");
        PutString(key, "Form", "A4 Blank Continuous");
        PutString(key, "Device Alias", "TKT");
        PutDword(key, "FFPresent", 0);
        PutDword(key, "FormType", 5);
        PutString(key, "Host", "HOST");
        PutString(key, "Device Session", "S1");
        PutString(std::string(kPrintersKey) + "TKT", "Port", "COM5");
    }
    // The first answer after `from` that is not a hold ('5'); '?' when none came.
    char AnswerAfter(std::size_t from) {
        char status = '?';
        EXPECT_TRUE(PumpUntil([&] {
            const auto sent = host->Sent();
            for (std::size_t i = from; i < sent.size(); ++i) {
                if (AckStatus(sent[i]) == '5') continue;
                status = AckStatus(sent[i]);
                return true;
            }
            return false;
        })) << "far end: "
            << far->Received();
        return status;
    }
    // The first printer reply ("W*D" and the rest) after `from`; empty when none came.
    std::string ReplyAfter(std::size_t from) {
        const std::string reply = Hex("E6 5C C4");
        std::string found;
        EXPECT_TRUE(PumpUntil([&] {
            const auto sent = host->Sent();
            for (std::size_t i = from; i < sent.size(); ++i) {
                if (sent[i].compare(0, reply.size(), reply) != 0) continue;
                found = sent[i];
                return true;
            }
            return false;
        })) << "far end: "
            << far->Received();
        return found;
    }
    // The device's first message opens its session: the host is asked for a reset (and the
    // message dropped), and resets.
    void OpenSession() {
        const std::string resetRequest = Hex("C3 5D 7C F2 F7 4E");
        std::size_t before = host->Sent().size();
        Deliver(HostMessage("C1 C1", "OPEN"));
        ASSERT_TRUE(PumpUntil([&] {
            const auto sent = host->Sent();
            return std::find(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end(),
                             resetRequest) != sent.end();
        }));
        before = host->Sent().size();
        Deliver(Hex("C3 D9 4E"));
        ASSERT_EQ(WaitSent(before + 1).at(before), Hex("C3 5D 7C F2 F0 4E"));
    }
    void CouponCommandResent(const ResendCase& row);
    void CouponResentAndConfirmed(const std::string& message);
    void CouponJobResent(const ResendCase& row);
    std::size_t Count(const std::string& text) {
        const std::string all = far->Received();
        std::size_t n = 0;
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }

    // Before the far end and the device, which count on it.
    std::optional<support::FakeClockScope> clock;
    std::optional<support::AutoAdvance> pace;
    std::unique_ptr<FarEnd> far;
    std::optional<support::PortPathScope> port;
    std::unique_ptr<core::CDevice> device;
};

// With the printer's port back, the host sends the message again and the printer's reply
// answers it; the host confirms the reply and sends the command "PS" with the next letter,
// which the printer answers too.
void ResendAfterFailedWriteTest::CouponResentAndConfirmed(const std::string& message) {
    port->Set(far->Path());
    std::size_t before = host->Sent().size();
    Deliver(message);
    EXPECT_NE(ReplyAfter(before), "");
    Deliver(Hex("C5 C1 4E"));
    before = host->Sent().size();
    Deliver(HostMessage("C2 C2", "PS"));
    EXPECT_NE(ReplyAfter(before), "");
}

// The host's printer command "PC" in message B with sequence letter A; the printer's reply
// answers it. The host confirms the reply and sends the command "PS" next.
void ResendAfterFailedWriteTest::CouponCommandResent(const ResendCase& row) {
    const std::string message = HostMessage("C2 C1", "PC");
    const std::size_t before = host->Sent().size();
    Deliver(message);
    EXPECT_EQ(AnswerAfter(before), row.failed);
    EXPECT_EQ(Count("PC|"), 0u);
    CouponResentAndConfirmed(message);
    EXPECT_EQ(Count("PS|"), 1u);
    EXPECT_EQ(Count("PC|"), 1u);
}

// The host's pectab record in message B with sequence letter A, held at each try; the
// printer's reply answers the second. The host confirms the reply and sends the command "PS"
// with the next letter. The record reaches the printer once, in a frame of its own.
void ResendAfterFailedWriteTest::CouponJobResent(const ResendCase& row) {
    const std::string record = "PT123B000000RESNT";
    const std::string message = HostMessage("C2 C1", record);
    const std::size_t before = host->Sent().size();
    Deliver(message);
    EXPECT_EQ(AnswerAfter(before), row.failed);
    CouponResentAndConfirmed(message);
    EXPECT_EQ(Count(record), 1u);
    EXPECT_EQ(Count(record + "|"), 1u);
}

TEST_P(ResendAfterFailedWriteTest, TheResentMessageIsWrittenOnce) {
    const ResendCase& row = GetParam();
    const bool bCoupon =
        row.exchange == Exchange::CouponCommand || row.exchange == Exchange::CouponJob;
    if (bCoupon || row.exchange == Exchange::Unanswered) {
        clock.emplace();
        pace.emplace(*clock);
    }
    far = row.far();
    const bool bInSession = row.exchange == Exchange::RefusedInSession;
    const bool bLineThere =
        bInSession || row.exchange == Exchange::GivenUp || row.exchange == Exchange::Unanswered;
    port.emplace("COM5", bLineThere ? far->Path() : (root / "no-such-line").string());
    Configure(row.type);
    device = row.make();
    Attach(*device);
    if (row.exchange == Exchange::CouponCommand) {
        CouponCommandResent(row);
        return;
    }
    if (row.exchange == Exchange::CouponJob) {
        CouponJobResent(row);
        return;
    }
    if (bInSession) {
        OpenSession();
        far->RefuseNextWrite();
    }

    // Each text begins with its message's C1 and C2: the async-mini terminal answers with
    // the second byte it got, which the device takes for the sequence letter answered.
    const std::string message = far->Message();
    const std::size_t first = host->Sent().size();
    std::size_t before = first;
    Deliver(message);
    if (row.failed != '\0') {
        EXPECT_EQ(AnswerAfter(before), row.failed);
    } else {
        // The send thread gave the buffer up and sleeps until the host's next word.
        ASSERT_TRUE(PumpUntil([&] {
            return device->MessageBufferQueue().IsEmpty() && device->SendToDeviceThreadIsAsleep();
        }));
    }
    EXPECT_EQ(Count("RESENT"), 0u);

    if (!bLineThere) port->Set(far->Path());
    before = host->Sent().size();
    Deliver(message);
    EXPECT_EQ(AnswerAfter(before), row.written);
    // The next message is written after anything still queued before it: a second copy of
    // the first would be on the line by the time the next one is answered.
    before = host->Sent().size();
    Deliver(HostMessage("C2 C2", "BBNEXT"));
    EXPECT_EQ(AnswerAfter(before), row.written);
    EXPECT_TRUE(PumpUntil([&] { return Count("NEXT") == 1; }));
    EXPECT_EQ(Count("RESENT"), 1u);
    // One answer for each try: a second answer to the failed one would be taken for the
    // resend's.
    std::string answers;
    const auto sent = host->Sent();
    for (std::size_t i = first; i < sent.size(); ++i) {
        const char status = AckStatus(sent[i]);
        if (status != '?' && status != '5') answers += status;
    }
    EXPECT_EQ(answers, (row.failed != '\0' ? std::string(1, row.failed) : std::string()) +
                           std::string(2, row.written));
}

template <class Device, class... Args>
std::function<std::unique_ptr<core::CDevice>()> Maker(Args... args) {
    return [=] { return std::make_unique<Device>("Device 01", args...); };
}

std::function<std::unique_ptr<FarEnd>()> Bare() {
    return [] { return std::make_unique<BareLine>(); };
}

std::function<std::unique_ptr<FarEnd>()> Framed(printersim::LineKind kind) {
    return [kind] { return std::make_unique<FramedLine>(kind); };
}

std::function<std::unique_ptr<FarEnd>()> Lossy(std::size_t lost) {
    return [lost] { return std::make_unique<LossyLine>(lost); };
}

std::function<std::unique_ptr<FarEnd>()> Forms(bool bTicketFrames = false) {
    return [bTicketFrames] { return std::make_unique<FormsLine>(bTicketFrames); };
}

std::function<std::unique_ptr<FarEnd>()> Coupons() {
    return [] { return std::make_unique<CouponLine>(); };
}

std::function<std::unique_ptr<FarEnd>()> Tickets() {
    return [] { return std::make_unique<TicketsLine>(); };
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ResendAfterFailedWriteTest,
    ::testing::Values(
        ResendCase{"Printer", "Printer", Bare(), Maker<devices::CDevicePrinter>(false), '4', '0'},
        ResendCase{"Hardcopy", "Printer Mitosa Hardcopy", Bare(),
                   Maker<devices::CDevicePrinter>(true), '4', '0'},
        ResendCase{"Atb2", "Printer (ATB2)", Framed(printersim::LineKind::Atb2),
                   Maker<devices::CDevicePrinterATB2>(), '4', '0'},
        ResendCase{"AsyncMini", "Async-Mini", Framed(printersim::LineKind::AsyncMini),
                   Maker<devices::CDeviceAsyncMini>(), '\0', '0'},
        ResendCase{"AsyncMiniUnanswered", "Async-Mini", Lossy(3),
                   Maker<devices::CDeviceAsyncMini>(), '3', '0', Exchange::Unanswered},
        ResendCase{"Kdm", "Printer (KDM)", Forms(), Maker<devices::CDevicePrinterKDM>(), '4', '0'},
        ResendCase{"Atb2Kdm", "Printer (ATB2/KDM)", Forms(true),
                   Maker<devices::CDevicePrinterATB2KDM>(), '4', '0', Exchange::RefusedInSession},
        ResendCase{"MitosaScn", devices::CDevicePrinterMitosaSCN::kType, Coupons(),
                   Maker<devices::CDevicePrinterMitosaSCN>(), '4', '\0', Exchange::CouponCommand},
        ResendCase{"MitosaScnPectab", devices::CDevicePrinterMitosaSCN::kType, Coupons(),
                   Maker<devices::CDevicePrinterMitosaSCN>(), '4', '\0', Exchange::CouponJob},
        ResendCase{"TnvKdm", "Printer (TNV/KDM)", Tickets(), Maker<devices::CDevicePrinterTNVKDM>(),
                   '4', '0', Exchange::GivenUp}),
    [](const ::testing::TestParamInfo<ResendCase>& row) { return row.param.name; });

}  // namespace
}  // namespace devkinds
