/*
 * Lets the user pick a form held by the device manager for the printer whose alias the scratch key
 * names, and records that form's type and form-feed-bar value. Each activation opens the printer,
 * adds any fixed forms it lacks (the ticket form only for kPrinterTnvKdm, the paper forms for both
 * printer types), lists every form name in the drop list and closes the printer again. m_strForm
 * carries the choice: LoadExistingForm sets it from a stored printer device, LoadForm selects it
 * or falls back to the first row, and OnKillActive and OnWizardNext read it back from the list.
 * OnWizardNext reopens the printer to read the chosen form's record into m_dwFormType and
 * m_dwFormFeedBar.
 */
#include "wizard/VekaPrpForm.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/TraceLog.h"
#include "formjet/Formjet.h"
#include "wizard/DataExchange.h"
#include "wizard/PageSequence.h"
#include "wizard/Store.h"
#include "wizard/WizardIds.h"

namespace wizard {

namespace {

// A form the device manager must hold: its texts and its numbers from field 3 to field 19.
struct FormSpec {
    const char* name;
    const char* prompt;
    const char* description;
    // Copied into dwField[3] through dwField[19] in order, so numbers[i] lands in field i + 3.
    std::uint32_t numbers[17];
};

// The ticket printer's form, then the blank and form-feed-bar forms of every form printer.
constexpr FormSpec kTicketForm = {
    "BSP-DE/CH/FR",
    "DDD",
    "DD",
    {8, 85, 85, 370, 4800, 3500, 2, 2, 0, 0, 0, 66, 4135, 375, 1, 0, 0}};
// EnsureForm checks and adds each entry in this order for both printer types. The two FF Bar
// entries are the only ones with a 1 at numbers[15], which becomes dwField[18], the field
// OnWizardNext reads as the form-feed bar.
constexpr FormSpec kPaperForms[] = {
    {"A4 Blank Manual",
     "Insert    A4 Blank",
     "A4 European size blank paper for Manual bin",
     {4, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 68, 640, 0, 0, 0, 0}},
    {"A4 Blank Continuous",
     "   ",
     "A4 European size blank paper for Continuous bin",
     {8, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 68, 640, 0, 0, 0, 0}},
    {"A4 Blank Upper Feeder",
     "   ",
     "A4 European size blank paper for Upper Feeder bin",
     {3, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 68, 640, 0, 0, 0, 0}},
    {"8.5x11 Blank Manual",
     "Insert    BlankPaper",
     "8.5x11 US size blank paper for Manual bin",
     {4, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 63, 640, 0, 0, 0, 0}},
    {"8.5x11 Blank Continuous",
     "Insert    BlankPaper",
     "8.5x11 US size blank paper for Continuous bin",
     {8, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 63, 640, 0, 0, 0, 0}},
    {"8.5x11 Blank Upper Feeder",
     "   ",
     "8.5x11 US size blank paper for Upper Feeder bin",
     {3, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 63, 640, 0, 0, 0, 0}},
    {"8.5x11 FF Bar",
     "   ",
     "8.5x11 FF Bar",
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 640, 0, 0, 1, 0}},
    {"A4 FF Bar", "   ", "A4 FF Bar", {0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 640, 0, 0, 1, 0}},
};
// kFirstNumber pairs numbers[0] with dwField[3], so the two read fields are numbers[1] and
// numbers[15] of a FormSpec; e.g. the ticket form gets 85 in field 4 and 0 in field 18.
constexpr int kFirstNumber = 3;
constexpr int kFormTypeField = 4;
constexpr int kFormFeedBarField = 18;

uikit::DialogSpec PageSpec() {
    using uikit::ControlKind;
    return {"Form",
            0,
            0,
            {{0, ControlKind::Label, "&Select Form:"},
             {CVekaPrpForm::IDC_FORM, ControlKind::DropList, ""}}};
}

void LogFailed(const char* label) {
    TRACE_STRING(CTraceLog::LEVEL_ERROR, label, "failed");
}

// A failure of the library with its code and text.
void LogLibraryError(const char* label) {
    const std::uint32_t code = FormjetGetLastError();
    // Starts as an empty string and the format result is ignored, so the trace still shows the
    // code when no text comes back.
    char text[256] = "";
    static_cast<void>(FormjetFormatMessage(code, text, sizeof text));
    TRACE_FORMAT(CTraceLog::LEVEL_ERROR, label, "(%lu) %s", static_cast<unsigned long>(code), text);
}

// A buffer for the library's records, aligned for the pointers they hold.
class RecordBuffer {
public:
    // Rounds the byte size up to whole uintptr_t words, e.g. 201 bytes with 8-byte words gives 26
    // words (208 bytes); Size still reports 201, which is the size the library is told.
    explicit RecordBuffer(std::size_t size)
        : m_words((size + sizeof(std::uintptr_t) - 1) / sizeof(std::uintptr_t)), m_size(size) {}
    void* Data() noexcept { return m_words.data(); }
    [[nodiscard]] std::uint32_t Size() const noexcept { return static_cast<std::uint32_t>(m_size); }

private:
    std::vector<std::uintptr_t> m_words;
    std::size_t m_size;
};

// The record of a form into `record`; false when the form cannot be read.
bool GetForm(FORMJET_HANDLE printer, const std::string& name, std::size_t extra,
             FORMJET_FORM_RECORD& record) {
    std::uint32_t needed = 0;
    static_cast<void>(PrinterGetForm(printer, name.c_str(), nullptr, 0, &needed));
    // The first call only learns the size the record needs; when it reports 0, a 200-byte buffer
    // is tried. extra adds slack bytes on top of the reported size.
    RecordBuffer buffer(needed == 0 ? 200 : std::size_t{needed} + extra);
    // A buffer smaller than the fixed record is refused before memcpy; only the fixed-size record
    // at the start of the buffer is copied out.
    if (buffer.Size() < sizeof record ||
        !PrinterGetForm(printer, name.c_str(), buffer.Data(), buffer.Size(), &needed))
        return false;
    std::memcpy(&record, buffer.Data(), sizeof record);
    return true;
}

// Adds the form when the device manager does not hold it yet.
void EnsureForm(FORMJET_HANDLE printer, const FormSpec& form) {
    // A form that can already be read is left as it is. Otherwise the failed read is logged, and a
    // new record is built with dwField value-initialised, so fields 0 to 2 stay 0 and the spec's
    // numbers fill fields 3 to 19.
    FORMJET_FORM_RECORD record{};
    if (GetForm(printer, form.name, 0, record)) return;
    LogLibraryError("CVekaPrpForm::LoadForm(): PrinterGetForm Creating Form BSP_DE");
    record = FORMJET_FORM_RECORD{form.name, form.prompt, form.description, {}};
    for (int field = kFirstNumber; field < 20; ++field)
        record.dwField[field] = form.numbers[field - kFirstNumber];
    if (!PrinterAddForm(printer, &record, 1))
        LogLibraryError("CVekaPrpForm::LoadForm(): PrinterAddForm Creating Form BSP_DE");
}

// The names of the device manager's forms, as it lists them.
std::vector<std::string> EnumForms(FORMJET_HANDLE printer) {
    // The first call with no buffer only sizes the list; a needed size of 0 is treated as failure.
    std::uint32_t needed = 0;
    std::uint32_t count = 0;
    static_cast<void>(PrinterEnumForms(printer, nullptr, 0, &needed, &count));
    if (needed == 0) {
        LogFailed("CVekaPrpForm::LoadForm(): PrinterEnumForms()_1:");
        return {};
    }
    // Four slack bytes on top of the reported size.
    RecordBuffer buffer(std::size_t{needed} + 4);
    count = 0;
    if (!PrinterEnumForms(printer, buffer.Data(), buffer.Size(), &needed, &count)) {
        TRACE_STRING(CTraceLog::LEVEL_ERROR, "CVekaPrpForm::LoadForm(): PrinterEnumForms()_2:",
                     "Error in PrinterEnumForms");
        return {};
    }
    std::vector<std::string> names;
    // The buffer is read as an array of name pointers, one per form; count is capped by how many
    // pointers fit in the buffer, and null entries are skipped.
    const std::size_t fits = buffer.Size() / sizeof(const char*);
    const auto* pointers = static_cast<const char* const*>(buffer.Data());
    for (std::size_t i = 0; i < count && i < fits; ++i)
        if (pointers[i] != nullptr) names.emplace_back(pointers[i]);
    return names;
}

// The device manager's printer named by the scratch key's alias; null when it does not open.
FORMJET_HANDLE OpenAliasPrinter(std::string& deviceType) {
    std::string alias;
    platform::StoreKey key;
    // When the scratch key cannot be read, alias stays empty and deviceType unchanged, and
    // PrinterOpen is still tried with the empty alias.
    if (OpenToRead(key, kApplicationKey + kTempKey) == platform::ERROR_SUCCESS) {
        deviceType = QueryString(key, "Device Type");
        alias = QueryString(key, "Device Alias");
    }
    // Stays null on failure; the caller closes a non-null handle through ClosePrinter.
    FORMJET_HANDLE printer = nullptr;
    if (!PrinterOpen(alias.c_str(), &printer)) {
        LogFailed("CVekaPrpForm::LoadForm(): PrinterOpen():");
        return nullptr;
    }
    return printer;
}

void ClosePrinter(FORMJET_HANDLE printer) {
    if (!PrinterClose(printer)) LogFailed("CVekaPrpForm::LoadForm(): PrinterClose():");
}

}  // namespace

CVekaPrpForm::CVekaPrpForm() : CWizardPage(IDD_FORM, PageSpec()) {}

// Only seeds m_strForm; the list itself is filled on each activation.
void CVekaPrpForm::OnInitDialog(uikit::IControlPanel& /*panel*/) {
    LoadExistingForm();
}

// Refills the list and then rereads the stored form. For a stored printer device, m_strForm
// therefore ends as the stored name while the list keeps the selection LoadForm made; OnKillActive
// and OnWizardNext read the list again.
void CVekaPrpForm::OnSetActive(uikit::IControlPanel& panel) {
    LoadForm(panel);
    LoadExistingForm();
}

// Only the two printer device types keep a form; any other type leaves m_strForm unchanged.
void CVekaPrpForm::LoadExistingForm() {
    platform::StoreKey key;
    if (m_strDeviceKey.empty() ||
        OpenToRead(key, kApplicationKey + m_strDeviceKey) != platform::ERROR_SUCCESS)
        return;
    const std::string type = QueryString(key, "Device Type");
    if (type == kPrinterTnvKdm || type == kPrinterKdm) m_strForm = QueryString(key, "Form");
}

void CVekaPrpForm::LoadForm(uikit::IControlPanel& panel) {
    // Cleared first so each activation lists the forms afresh.
    panel.ClearRows(IDC_FORM);
    std::string type;
    // Without the printer the device manager gives no forms: the list stays empty.
    if (FORMJET_HANDLE printer = OpenAliasPrinter(type)) {
        // Missing forms are added before the listing, so they appear in the list on this same
        // activation.
        if (type == kPrinterTnvKdm) EnsureForm(printer, kTicketForm);
        if (type == kPrinterTnvKdm || type == kPrinterKdm)
            for (const FormSpec& form : kPaperForms) EnsureForm(printer, form);
        for (const std::string& name : EnumForms(printer)) {
            const int before = panel.RowCount(IDC_FORM);
            panel.AddRow(IDC_FORM, {name});
            if (panel.RowCount(IDC_FORM) != before + 1)
                LogFailed("CVekaPrpForm::LoadForm(): pComboBox->AddString():");
        }
        ClosePrinter(printer);
    }
    // A known choice is selected by its text; without one, row 0 is selected and its text becomes
    // the choice.
    if (!m_strForm.empty()) {
        SelectListText(panel, IDC_FORM, m_strForm);
    } else {
        panel.Select(IDC_FORM, 0);
        m_strForm = ListText(panel, IDC_FORM);
    }
}

// Always allows leaving; only the chosen text is kept.
bool CVekaPrpForm::OnKillActive(uikit::IControlPanel& panel) {
    m_strForm = ListText(panel, IDC_FORM);
    return true;
}

int CVekaPrpForm::OnWizardNext(uikit::IControlPanel& panel) {
    PushThisPage();
    m_strForm = ListText(panel, IDC_FORM);
    // A form whose record cannot be read (none chosen, or gone meanwhile) has no type and
    // no form-feed bar.
    m_dwFormType = 0;
    m_dwFormFeedBar = 0;
    std::string type;
    if (FORMJET_HANDLE printer = OpenAliasPrinter(type)) {
        FORMJET_FORM_RECORD record{};
        // Four extra bytes on top of the size the library reports.
        if (GetForm(printer, m_strForm, 4, record)) {
            m_dwFormType = record.dwField[kFormTypeField];
            m_dwFormFeedBar = record.dwField[kFormFeedBarField];
        } else {
            LogLibraryError("CVekaPrpForm::LoadForm(): PrinterGetForm Creating Form BSP_DE");
        }
        ClosePrinter(printer);
    }
    return NextAfter(IDD_FORM);
}

// Returns 0 without reading the list or opening the printer.
int CVekaPrpForm::OnWizardBack(uikit::IControlPanel& /*panel*/) {
    return 0;
}

}  // namespace wizard
