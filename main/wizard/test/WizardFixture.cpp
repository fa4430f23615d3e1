/*
 * Implements the helpers and the WizardTest fixture that the header declares: store seeding for
 * device and printer keys, access to the file behind the machine hive, log and list lookups, and a
 * scripted operator. SetUp installs the fake ports, registers the string table, resets the
 * registry's access state, creates the application key, clears the passport flag and installs a
 * sink that records every box and answers it from `answers`. TearDown removes the port backend and
 * the sink. OperateOn fills the inputs some pages need before Next, then runs the test's own entry
 * for that page.
 */
#include "WizardFixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>

#include "core/OperatorQuestion.h"
#include "core/Registry.h"
#include "notify/Notify.h"
#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "res/VekaStringTable.h"
#include "support/LogLines.h"
#include "wizard/PassportFlag.h"
#include "wizard/VekaPrpNamedPipe.h"
#include "wizard/VekaPrpPassport.h"
#include "wizard/VekaPrpQueue.h"

namespace wizardtest {

using namespace platform;

namespace {

// Every call succeeds. It reports no events, errors, modem status or input, and each write counts
// as complete. The DCB is its only state, so GetCommState returns the last one set, or a default
// Dcb before any set.
class IdleLine : public SerialLine {
public:
    bool SetCommState(const Dcb& dcb) override {
        m_dcb = dcb;
        return true;
    }
    bool GetCommState(Dcb& dcb) override {
        dcb = m_dcb;
        return true;
    }
    bool SetCommTimeouts(const CommTimeouts&) override { return true; }
    bool SetupComm(DWORD, DWORD) override { return true; }
    bool SetCommMask(DWORD) override { return true; }
    // Reports no event at once instead of waiting for one.
    bool WaitCommEvent(DWORD& events) override {
        events = 0;
        return true;
    }
    bool PurgeComm(DWORD) override { return true; }
    bool ClearCommError(DWORD& errors, ComStat*) override {
        errors = 0;
        return true;
    }
    bool GetCommModemStatus(DWORD& status) override {
        status = 0;
        return true;
    }
    bool EscapeCommFunction(DWORD) override { return true; }
    bool ReadFile(void*, DWORD, DWORD& read) override {
        read = 0;
        return true;
    }
    bool WriteFile(const void*, DWORD size, DWORD& written) override {
        written = size;
        return true;
    }
    bool FlushFileBuffers() override { return true; }
    void Cancel() override {}

private:
    Dcb m_dcb;
};

}  // namespace

std::unique_ptr<SerialLine> OpenIdleLine() {
    return std::make_unique<IdleLine>();
}

// Device Session is set to the device key itself, and the device is always marked enabled.
void PutDevice(const std::string& id, const std::string& type, const std::string& name) {
    PutString(kApp + "\\" + id, "Device Type", type);
    PutString(kApp + "\\" + id, "Device Name", name);
    PutDword(kApp + "\\" + id, "Enabled", 1);
    PutString(kApp + "\\" + id, "Device Session", id);
}

void PutDeviceManagerPrinter(const std::string& name, std::uint32_t printerClass,
                             const std::string& port) {
    // This key is outside kRoot, under the device manager's own Printers key.
    const std::string key = "Software\\The TREVO Group\\TREVODeviceManager\\Printers\\" + name;
    PutDword(key, "Class", printerClass);
    PutString(key, "Port", port);
}

namespace {

std::filesystem::path StoreFile() {
    return platform::RegistryDir() / "HKEY_LOCAL_MACHINE.reg";
}

}  // namespace

// Reads the whole file in binary. A missing file gives an empty string, because the unopened
// stream yields no characters.
std::string StoreFileBytes() {
    std::ifstream in(StoreFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void SetStoreWritable(bool writable) {
    using std::filesystem::perms;
    // Only the write bits change; read bits are left as they are. This overload throws
    // std::filesystem::filesystem_error if the file is absent.
    std::filesystem::permissions(
        StoreFile(), perms::owner_write | perms::group_write | perms::others_write,
        writable ? std::filesystem::perm_options::add : std::filesystem::perm_options::remove);
}

std::vector<std::string> LogLines(const std::string& text) {
    return support::LinesContaining(Notify::ReadLog(), text);
}

int RowOf(const uikit::IControlPanel& panel, int id, const std::string& text) {
    // With duplicate texts the first matching row wins; only column 0 is compared.
    for (int row = 0; row < panel.RowCount(id); ++row)
        if (panel.RowText(id, row, 0) == text) return row;
    return -1;
}

void Choose(uikit::CPropertySheet& sheet, uikit::MemoryPanel& panel, int id,
            const std::string& text) {
    // The selection is made before Command so the page reads the new row when it handles the
    // notification.
    panel.Select(id, RowOf(panel, id, text));
    sheet.Command(id);
}

void WizardTest::OperateOn(uikit::CPropertySheet& sheet, uikit::MemoryPanel& panel) {
    using Passport = wizard::CVekaPrpPassport;
    const int id = sheet.ActivePage().TemplateId();
    if (id == 480) panel.SetText(wizard::CVekaPrpNamedPipe::IDC_PIPE_NAME, "Pipe");
    // The passport and queue inputs are filled only when still empty, so earlier input is kept;
    // the pipe name is always overwritten.
    if (id == 244 && panel.GetText(Passport::IDC_FILE_NAME).empty()) {
        panel.SetText(Passport::IDC_LOCATION, "C:\\");
        panel.SetText(Passport::IDC_FILE_NAME, "PASSPORT");
        panel.SetText(Passport::IDC_EXTENSION, "TXT");
    }
    if (id == 240 && panel.GetText(wizard::CVekaPrpQueue::IDC_SELECTED).empty()) {
        panel.Select(wizard::CVekaPrpQueue::IDC_QUEUES, 0);
        sheet.Command(wizard::CVekaPrpQueue::IDC_QUEUES);
    }
    // The test's `onPage` hook runs last, so it can override the defaults set above.
    if (auto input = onPage.find(id); input != onPage.end()) input->second(sheet, panel);
}

void WizardTest::SetUp() {
    std::filesystem::create_directories(root / "drive_c/SPL");
    spooler.AddQueue("Laser");
    spooler.SetDefaultQueue("Laser");
    platform::SetPortBackend(&ports);
    res::RegisterVekaStrings();
    // Resets the access level and the remembered access method, so each test decides them afresh
    // instead of inheriting them from an earlier test.
    CRegistryBase::SetAccessLevel(CRegistryBase::ACCESS_UNDECIDED);
    CRegistry::ForgetAccessMethod();
    // The program makes its keys when it starts.
    support::CreateKey(kApp);
    wizard::SetPassportReaderFlag(false);
    // Every box text is recorded, even when a scripted answer is used.
    sink.emplace([this](const std::string& text, const std::string&, std::uint32_t style) {
        boxes.push_back(text);
        if (!answers.empty()) {
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        }
        // Answers are consumed first in, first out. Without one, a style whose low four bits are
        // zero gets IDOK and any other gets IDCANCEL: style 0 gives OK, style 1 gives Cancel.
        return (style & 0xF) == 0 ? core::IDOK : core::IDCANCEL;
    });
}

void WizardTest::TearDown() {
    // The sink is dropped here, so boxes shown after this point are no longer recorded or
    // answered.
    platform::SetPortBackend(nullptr);
    sink.reset();
}

}  // namespace wizardtest
