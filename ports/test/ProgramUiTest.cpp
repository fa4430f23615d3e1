// The port library's own user interface, through the program's dialog hooks: the settings
// dialog, message boxes and the port list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FakePortBackend.h"
#include "platform/PortMap.h"
#include "platform/Registry.h"
#include "platform/Win32Error.h"
#include "ports/CommLineservice.h"
#include "ports/PortUi.h"
#include "support/StoreSeed.h"
#include "support/TempRoot.h"
#include "uikit/PortSettingsDialog.h"

namespace lineserv_test {
namespace {

using namespace platform;
using uikit::PortSettingsDialog;

// One answer of the scripted operator: the rows chosen (baud, data bits, parity, stop bits,
// flow control), or Cancel.
struct Answer {
    bool ok;
    int rows[5];
};

class ProgramUiTest : public support::TempRootTest {
protected:
    void SetUp() override {
        uikit::SetModalRunner([this](uikit::IDialogModel& model) {
            auto* dialog = dynamic_cast<PortSettingsDialog*>(&model);
            if (dialog == nullptr || answers.empty()) return uikit::IDCANCEL;
            uikit::MemoryPanel panel(model.Spec());
            model.OnInitDialog(panel);
            ports.push_back(dialog->Port());
            shown.push_back(ShownTexts(panel));
            const Answer answer = answers.front();
            answers.erase(answers.begin());
            for (int i = 0; i < 5; ++i) panel.Select(kIds[i], answer.rows[i]);
            model.OnCommand(answer.ok ? uikit::IDOK : uikit::IDCANCEL, panel);
            return model.Result();
        });
        uikit::SetMessageSink(
            [this](const std::string& text, const std::string&, uikit::MessageIcon icon) {
                messages.push_back(text);
                icons.push_back(icon);
            });
    }
    void TearDown() override {
        uikit::SetModalRunner(nullptr);
        uikit::SetMessageSink(nullptr);
    }
    static std::vector<std::string> ShownTexts(uikit::MemoryPanel& panel) {
        std::vector<std::string> texts;
        for (const int id : kIds) texts.push_back(panel.RowText(id, panel.Selected(id), 0));
        return texts;
    }

    static constexpr int kIds[5] = {
        PortSettingsDialog::IDC_BAUD_RATE, PortSettingsDialog::IDC_DATA_BITS,
        PortSettingsDialog::IDC_PARITY, PortSettingsDialog::IDC_STOP_BITS,
        PortSettingsDialog::IDC_FLOW_CONTROL};
    FakePortBackend backend;
    std::vector<Answer> answers;
    std::vector<std::string> ports;
    std::vector<std::vector<std::string>> shown;
    std::vector<std::string> messages;
    std::vector<uikit::MessageIcon> icons;
};

Dcb Settings(DWORD baud, std::uint8_t bits, std::uint8_t parity, std::uint8_t stop, unsigned flow) {
    Dcb dcb;
    dcb.BaudRate = baud;
    dcb.ByteSize = bits;
    dcb.Parity = parity;
    dcb.fParity = parity != NOPARITY;
    dcb.StopBits = stop;
    dcb.fOutxCtsFlow = flow == 1;
    dcb.fRtsControl = flow == 1 ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fOutX = dcb.fInX = flow == 2;
    return dcb;
}

TEST_F(ProgramUiTest, TheSettingsDialogOpensOnTheDefaultAndOkStoresTheChoice) {
    backend.defaults["COM2"] = Settings(4800, 7, EVENPARITY, ONESTOPBIT, 1);
    // Cancel first: nothing changes.
    answers = {{false, {10, 4, 0, 0, 0}}};
    SetLastError(0);
    EXPECT_EQ(CommLineservice::configurePort(nullptr, "COM2:"), 0);
    EXPECT_EQ(GetLastError(), ERROR_CANCELLED);
    EXPECT_EQ(backend.defaults["COM2"], Settings(4800, 7, EVENPARITY, ONESTOPBIT, 1));

    // 7 data bits with 1.5 stop bits is refused, said to the operator, and asked again.
    answers = {{true, {10, 3, 0, 1, 2}}, {true, {14, 4, 1, 2, 2}}};
    EXPECT_EQ(CommLineservice::configurePort(nullptr, "COM2:"), 1);
    EXPECT_EQ(backend.defaults["COM2"], Settings(57600, 8, ODDPARITY, TWOSTOPBITS, 2));
    EXPECT_EQ(ports, (std::vector<std::string>(3, "COM2")));
    const std::vector<std::string> stored = {"4800", "7", "Even", "1", "Hardware"};
    EXPECT_EQ(shown, (std::vector<std::vector<std::string>>(3, stored)));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "COM2: COM PORT SETTINGS ERROR: The use of 5 data bits with 2 stop bits is an "
              "invalid combination, as is 6, 7 or 8 data bits with 1.5 stop bits.");
    EXPECT_EQ(icons[0], uikit::MessageIcon::Warning);
    EXPECT_NE(root.ReadFile("Lineserv.Log").value_or("").find("COM PORT SETTINGS ERROR"),
              std::string::npos);
}

TEST_F(ProgramUiTest, WithoutADialogRunnerTheSettingsAreCancelled) {
    uikit::SetModalRunner(nullptr);
    backend.defaults["COM1"] = Settings(9600, 8, NOPARITY, ONESTOPBIT, 0);
    EXPECT_EQ(CommLineservice::configurePort(nullptr, "COM1"), 0);
    EXPECT_EQ(GetLastError(), ERROR_CANCELLED);
}

// The machine's own port list, from the port map of the environment and of the store.
class PortListTest : public support::TempRootTest {
protected:
    void TearDown() override { ::unsetenv("TREVO_PORTMAP"); }
    std::string Device(const std::string& name) {
        root.WriteFile("dev/" + name, "");
        return (root.path() / "dev" / name).string();
    }
};

TEST_F(PortListTest, EnumPortsFillsTheListWithTheMappedPortsInOrder) {
    // Entries out of order in the environment and in the store; one maps a missing device.
    const std::string env = "LPT7=" + Device("lp-a") + ";COM23=" + Device("usb-b") +
                            ";COM9=" + Device("usb-a") + ";COM30=" + root.path().string() +
                            "/dev/none";
    ::setenv("TREVO_PORTMAP", env.c_str(), 1);
    for (const auto& [name, device] : {std::pair{"LPT5", "lp-b"}, std::pair{"COM17", "usb-c"}})
        support::PutString("Software\\The TREVO Group\\Common TREVO API\\Port Map", name,
                           Device(device));

    uikit::MemoryPanel panel({});
    lineserv::PortList list{&panel, 1057};
    EXPECT_EQ(Lineservice::enumPorts(&list), 1);
    // The machine's own serial ports may come too; the mapped ones come in this order.
    std::vector<std::string> mapped;
    for (const auto& row : panel.Rows(1057))
        for (const char* name : {"COM9:", "COM17:", "COM23:", "COM30:", "LPT5:", "LPT7:"})
            if (row[0] == name) mapped.push_back(row[0]);
    EXPECT_EQ(mapped, (std::vector<std::string>{"COM9:", "COM17:", "COM23:", "LPT5:", "LPT7:"}));
    // Nothing to fill: the ports are still counted.
    EXPECT_EQ(Lineservice::enumPorts(nullptr), 1);
}

}  // namespace
}  // namespace lineserv_test
