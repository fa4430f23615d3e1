/*
 * Edits a device's line feed, answerback and termination settings. Four radios give terminator
 * types 1 to 4, with a line feed count for type 3 and a custom field for type 4. Each activation
 * takes the device type from the scratch key and gives a device that has no key its type's default
 * trailer. Stored values are loaded on the first activation only; then the controls are enabled
 * for the type and filled from the members. Leaving the page reads the controls back, and Next
 * also writes them into an existing device key before choosing the next page by type.
 */
#include "wizard/VekaPrpExtedStyle.h"

#include <initializer_list>

#include "core/TraceLog.h"
#include "platform/StoreBatch.h"
#include "wizard/DataExchange.h"
#include "wizard/PageSequence.h"
#include "wizard/Store.h"
#include "wizard/VekaPrpAddPrp.h"
#include "wizard/WizardIds.h"

namespace wizard {

namespace {

using uikit::ControlKind;
using C = CVekaPrpExtedStyle;

// The radio buttons in the order whose index, plus 1, is the stored terminator type.
constexpr int kRadios[] = {C::IDC_FORM_FEED, C::IDC_NO_FORM_FEED, C::IDC_LINE_FEEDS, C::IDC_CUSTOM};
// Every control that ApplyEnabling switches on or off as a group.
constexpr int kControls[] = {C::IDC_INSERT_LINE_FEED, C::IDC_ANSWER_BACK,      C::IDC_FORM_FEED,
                             C::IDC_NO_FORM_FEED,     C::IDC_LINE_FEEDS,       C::IDC_CUSTOM,
                             C::IDC_TERMINATOR_FIELD, C::IDC_FINAL_LINE_FEEDS, C::IDC_HINT};
// A stored count of this or more is no count the page gives.
constexpr std::uint32_t kFinalLineFeedsLimit = 67;

uikit::DialogSpec PageSpec() {
    return {
        "Device Extended Settings",
        0,
        0,
        {{C::IDC_INSERT_LINE_FEED, ControlKind::Check, "&Insert line feed after carriage return"},
         {C::IDC_ANSWER_BACK, ControlKind::Check, "&PrinterATB2/Air with answerback"},
         {0, ControlKind::Group, "Termination Block Segment"},
         {C::IDC_FORM_FEED, ControlKind::Radio, "Insert &form feed"},
         {C::IDC_NO_FORM_FEED, ControlKind::Radio, "&Disable form feed"},
         {C::IDC_LINE_FEEDS, ControlKind::Radio, "Number of &line feeds after message"},
         {C::IDC_FINAL_LINE_FEEDS, ControlKind::Edit, ""},
         {C::IDC_CUSTOM, ControlKind::Radio, "&Custom Terminator"},
         {C::IDC_TERMINATOR_FIELD, ControlKind::Edit, ""},
         {C::IDC_HINT, ControlKind::Label, "~xx (hex value). Ex : ~0D is CR, ~0A is linefeed."}}};
}

// Compares the type with each listed name; an empty list gives false.
bool IsOneOf(const std::string& type, std::initializer_list<const char*> types) {
    for (const char* t : types)
        if (type == t) return true;
    return false;
}

}  // namespace

CVekaPrpExtedStyle::CVekaPrpExtedStyle() : CWizardPage(IDD_EXTED_STYLE, PageSpec()) {}

// The defaults before any load: insert line feed on, type 1 (form feed), no final line feeds, no
// answerback and an empty field.
void CVekaPrpExtedStyle::OnInitDialog(uikit::IControlPanel& /*panel*/) {
    m_nInsertLineFeed = 1;
    m_nTerminatorType = 1;
    m_dwFinalLineFeeds = 0;
    m_nAnswerBack = 0;
    m_strField.clear();
}

void CVekaPrpExtedStyle::OnSetActive(uikit::IControlPanel& panel) {
    // The key check and the default trailer run on every visit. For a new device, the field and
    // the type are therefore reset to the type's defaults each time the page is shown.
    const bool exists = !m_strDeviceKey.empty() && KeyExists(kApplicationKey + m_strDeviceKey);
    // The type and the interface queue's format may have changed on the pages before since
    // the last visit: the enabling follows them on every visit.
    m_strDeviceType = ScratchDeviceType();
    if (!exists) ApplyDefaultTrailer();
    // Stored values are loaded after the defaults, so that what the store holds overrides them,
    // and only once.
    if (m_nFirstActivation != 0) {
        m_nFirstActivation = 0;
        LoadExistingDevice();
    }
    ApplyEnabling(panel);
    ToControls(panel);
}

// File devices default to type 1 with the file trailer, and interface queues to type 4 (custom)
// with the other trailer. System and printer types get type 1 with that same trailer, and every
// other type gets type 1 with an empty field.
void CVekaPrpExtedStyle::ApplyDefaultTrailer() {
    static constexpr char kFileTrailer[] = "~0D~0A***EOM***~0D~0A~0C";
    static constexpr char kTrailer[] = "~0D~0A***EOM***~0C~0D~0A";
    if (m_strDeviceType == kFile) {
        m_strField = kFileTrailer;
        m_nTerminatorType = 1;
    } else if (m_strDeviceType == kInterfaceQueue) {
        m_strField = kTrailer;
        m_nTerminatorType = 4;
    } else if (IsOneOf(m_strDeviceType, {kSystem, kPrinter, kPrinterAtb2})) {
        m_strField = kTrailer;
        m_nTerminatorType = 1;
    } else {
        m_strField.clear();
        m_nTerminatorType = 1;
    }
}

void CVekaPrpExtedStyle::LoadExistingDevice() {
    // Passport readers get type 0, which no radio stands for, so ApplyTerminatorType enables
    // neither edit.
    if (m_strDeviceType == kPassportReader) {
        m_nTerminatorType = 0;
        return;
    }
    platform::StoreKey device;
    if (m_strDeviceKey.empty() ||
        OpenToRead(device, kApplicationKey + m_strDeviceKey) != platform::ERROR_SUCCESS)
        return;
    std::uint32_t value = 0;
    if (ReadDword(device, "Insert Line Feed", value)) m_nInsertLineFeed = value != 0 ? 1 : 0;
    // Answer Back is read only for ATB2 airline printers, the only type whose checkbox
    // ApplyEnabling turns on.
    if (m_strDeviceType == kPrinterAtb2Airline && ReadDword(device, "Answer Back", value))
        m_nAnswerBack = value != 0 ? 1 : 0;
    if (ReadDword(device, "Terminator Type", value)) m_nTerminatorType = static_cast<int>(value);
    // A stored count of 67 or more becomes 0, while 66 is kept as read.
    if (ReadDword(device, "Final Line Feeds", value))
        m_dwFinalLineFeeds = value >= kFinalLineFeedsLimit ? 0 : value;
    // A field that cannot be read keeps the default trailer.
    ReadString(device, "Terminator Field", m_strField);
}

// Returns 0 when the owning sheet is not a CVekaPrpAddPrp, which ApplyEnabling then handles as
// format 0.
int CVekaPrpExtedStyle::InterfaceQueueFormat() const {
    auto* sheet = dynamic_cast<CVekaPrpAddPrp*>(Sheet());
    return sheet != nullptr ? sheet->GetInterfaceQueuePage().GetFileFormat() : 0;
}

void CVekaPrpExtedStyle::ApplyEnabling(uikit::IControlPanel& panel) {
    // Starts with everything enabled except Answer Back and then narrows by type.
    // ApplyTerminatorType runs last and decides the two edits and the hint once more.
    for (const int id : kControls) panel.Enable(id, id != IDC_ANSWER_BACK);
    if (m_strDeviceType == kPassportReader) {
        for (const int id : kControls) panel.Enable(id, false);
    } else {
        const bool lineFeeds = IsOneOf(m_strDeviceType, {kPrinter, kPrinterKdm, kPrinterBagtag});
        panel.Enable(IDC_LINE_FEEDS, lineFeeds);
        panel.Enable(IDC_FINAL_LINE_FEEDS, lineFeeds);
        if (m_strDeviceType == kPrinterAtb2Airline) panel.Enable(IDC_ANSWER_BACK, true);
        if (m_strDeviceType == kInterfaceQueue) {
            // Format 0 clears insert line feed but leaves it changeable, format 1 clears and locks
            // it, formats 3 and 4 lock it as it is, and any other format leaves it alone.
            switch (InterfaceQueueFormat()) {
                case 0:
                    m_nInsertLineFeed = 0;
                    break;
                case 1:
                    m_nInsertLineFeed = 0;
                    panel.Enable(IDC_INSERT_LINE_FEED, false);
                    break;
                case 3:
                case 4:
                    panel.Enable(IDC_INSERT_LINE_FEED, false);
                    break;
                default:
                    break;
            }
        }
    }
    ApplyTerminatorType(panel);
}

void CVekaPrpExtedStyle::ApplyTerminatorType(uikit::IControlPanel& panel) {
    int chosen = IDC_FORM_FEED;
    bool lineFeeds = false;
    bool custom = false;
    switch (m_nTerminatorType) {
        case 2:
            chosen = IDC_NO_FORM_FEED;
            break;
        case 3:
            chosen = IDC_LINE_FEEDS;
            lineFeeds = true;
            break;
        case 4:
            chosen = IDC_CUSTOM;
            custom = true;
            break;
        default:
            break;
    }
    panel.Enable(IDC_FINAL_LINE_FEEDS, lineFeeds);
    panel.Enable(IDC_TERMINATOR_FIELD, custom);
    // Only enabled radios get their check set, so a disabled radio keeps whatever check it had
    // before.
    for (const int radio : kRadios)
        if (panel.IsEnabled(radio)) panel.SetCheck(radio, radio == chosen);
    panel.Enable(IDC_HINT, m_nTerminatorType == 4);
}

void CVekaPrpExtedStyle::OnCommand(int id, uikit::IControlPanel& panel) {
    // A click on radio i sets type i + 1: the third radio, IDC_LINE_FEEDS, gives type 3.
    for (int i = 0; i < 4; ++i)
        if (id == kRadios[i]) {
            m_nTerminatorType = i + 1;
            ApplyTerminatorType(panel);
        }
}

void CVekaPrpExtedStyle::ToControls(uikit::IControlPanel& panel) const {
    panel.SetCheck(IDC_INSERT_LINE_FEED, m_nInsertLineFeed != 0);
    panel.SetCheck(IDC_ANSWER_BACK, m_nAnswerBack != 0);
    panel.SetText(IDC_TERMINATOR_FIELD, m_strField);
    panel.SetText(IDC_FINAL_LINE_FEEDS, Decimal(m_dwFinalLineFeeds));
}

bool CVekaPrpExtedStyle::FromControls(uikit::IControlPanel& panel) {
    // A count the operator cannot change (its edit is off) is kept as loaded, even when
    // the store held one beyond the range: the page must not hold him there.
    if (panel.IsEnabled(IDC_FINAL_LINE_FEEDS) &&
        !ExchangeNumber(panel, IDC_FINAL_LINE_FEEDS, 0, kMaxFinalLineFeeds, m_dwFinalLineFeeds))
        return false;
    m_nInsertLineFeed = panel.GetCheck(IDC_INSERT_LINE_FEED) ? 1 : 0;
    m_nAnswerBack = panel.GetCheck(IDC_ANSWER_BACK) ? 1 : 0;
    m_strField = panel.GetText(IDC_TERMINATOR_FIELD);
    return true;
}

bool CVekaPrpExtedStyle::OnKillActive(uikit::IControlPanel& panel) {
    // Leaving the page by any route requires an enabled count to pass the range check.
    return FromControls(panel);
}

void CVekaPrpExtedStyle::Save(const uikit::IControlPanel& panel) {
    // Nothing is written without a device key. The type comes from the first checked radio, not
    // from the member, and is 0 when no radio is checked.
    if (m_strDeviceKey.empty()) return;
    std::uint32_t type = 0;
    for (int i = 0; i < 4 && type == 0; ++i)
        if (panel.GetCheck(kRadios[i])) type = static_cast<std::uint32_t>(i + 1);
    // Into the device's key when it has one, all or none; the finish writes them again
    // with the device and reports a store that refuses them.
    const std::string key = kApplicationKey + m_strDeviceKey;
    platform::StoreBatch batch;
    batch.SetDword(key, "Insert Line Feed", static_cast<std::uint32_t>(m_nInsertLineFeed));
    batch.SetDword(key, "Answer Back", static_cast<std::uint32_t>(m_nAnswerBack));
    batch.SetDword(key, "Terminator Type", type);
    batch.SetString(key, "Terminator Field", m_strField);
    batch.SetDword(key, "Final Line Feeds", m_dwFinalLineFeeds);
    // A device key that does not exist yet is not an error here; the device is written again when
    // the wizard finishes.
    if (const platform::LONG rc = batch.Apply();
        rc != platform::ERROR_SUCCESS && rc != platform::ERROR_FILE_NOT_FOUND)
        TRACE_FORMAT(CTraceLog::LEVEL_ERROR,
                     "CVekaPrpExtedStyle::Save():", "Writing the device's settings failed: %ld",
                     static_cast<long>(rc));
}

int CVekaPrpExtedStyle::OnWizardNext(uikit::IControlPanel& panel) {
    PushThisPage();
    // Passport readers skip reading and saving, since all of their controls are disabled.
    if (m_strDeviceType != kPassportReader) {
        if (!FromControls(panel)) return kStay;
        Save(panel);
    }
    return NextAfterExtendedSettings(m_strDeviceType);
}

}  // namespace wizard
