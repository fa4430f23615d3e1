/*
 * Edits one route's settings for the Arlo front-end provider. OnInitDialog reads the stored route
 * values into members, LoadFields copies the members into the controls, SaveFields reads the
 * controls back after an optional LNIATA check, and OnOK writes every value to the configuration
 * store and closes the dialog. The Class Name field is enabled and kept only while the LNIATA
 * equals kPooled; otherwise it is cleared on load, on each LNIATA command and again before saving.
 * The tracing controls are handled by m_log, which gets the first chance at every command. Host
 * fields left empty are filled from the provider's defaults only at save time.
 */
#include "arlo/ArloDlg.h"

#include "brxapicfg/BRXConfig.h"
#include "brxdlg/RouteFields.h"

namespace arlo {
namespace {

using uikit::ControlKind;
using uikit::IControlPanel;

// The one LNIATA value for which a class name is kept and the Class Name field is enabled; any
// other LNIATA clears the class name.
constexpr char kPooled[] = "000000";
constexpr char kProviderKey[] = "Arlo Front-End";

// Reads a text value of this route under the routes key of the configuration store.
std::string ReadText(const std::string& route, const char* name) {
    return brxdlg::StoredText(BRXConfig::kRoutesKey, route, name);
}

// Reads a provider-wide value; used only when the user left a load balancer field empty.
std::string DefaultHost(const char* name) {
    return brxdlg::StoredText(BRXConfig::kProvidersKey, kProviderKey, name);
}

// The caption of the terminal address messages.
constexpr int kMessageCaption = 102;

}  // namespace

// Message texts for the ids used in SaveFields: 102 is the caption and 103 to 106 are the LNIATA
// check messages. Any other id, including 0, gives an empty text.
const char* ArloDlgText(int id) {
    switch (id) {
        case 102:
            return "Arlo Front-End Service Provider";
        case 103:
            return "LNIATA Should be exactly 6 chars";
        case 104:
            return "Line is invalid";
        case 105:
            return "Interchanged address is invalid";
        case 106:
            return "The terminal address is invalid";
        default:
            return "";
    }
}

CArloDlg::CArloDlg(std::string route, bool storeWritable)
    : m_route(std::move(route)), m_writable(storeWritable) {}

// The spec is a function-local static, so it is built on the first call and shared by every
// dialog; OK is the default button.
const uikit::DialogSpec& CArloDlg::Spec() const {
    static const uikit::DialogSpec spec{
        "Common Trevo API - Arlo Front-End",
        346,
        258,
        {
            {0, ControlKind::Group, "Route Name"},
            {dlg::kRouteName, ControlKind::Edit, "", false},
            {0, ControlKind::Group, "ARLO Trevo Addressing"},
            {dlg::kLniata, ControlKind::Edit, "LNIATA", true, 6},
            {dlg::kClassName, ControlKind::Edit, "Class Name"},
            {dlg::kPrimary, ControlKind::Edit, "Primary Load Balancer"},
            {0, ControlKind::Label, "DNS Name or Remote Host Address"},
            {dlg::kFallback, ControlKind::Edit, "Fallback Load Balancer"},
            {0, ControlKind::Label, "DNS Name or Remote Host Address"},
            {0, ControlKind::Group, "Brxapi Log"},
            {dlg::kTracing, ControlKind::Check, "Tracing Active"},
            {dlg::kTraceFile, ControlKind::Edit, "Trace File Name"},
            {dlg::kView, ControlKind::Button, "View..."},
            {dlg::kPrint, ControlKind::Button, "Print..."},
            {dlg::kBrowse, ControlKind::Button, "Browse..."},
            {uikit::IDOK, ControlKind::Button, "OK"},
            {uikit::IDCANCEL, ControlKind::Button, "Cancel"},
            {dlg::kAdvanced, ControlKind::Button, "Advanced..."},
        },
        uikit::IDOK};
    return spec;
}

void CArloDlg::OnInitDialog(IControlPanel& panel) {
    // The log controls are locked before anything is loaded when the store cannot be written.
    if (!m_writable) m_log.Lock(panel);
    m_primary = ReadText(m_route, "Load Balancer Name");
    m_className = ReadText(m_route, "Class Name");
    m_lniata = ReadText(m_route, "Lniata");
    m_useClass = brxdlg::StoredNumber(BRXConfig::kRoutesKey, m_route, "Use Class Name");
    m_fallback = ReadText(m_route, "Load Balancer Fallback Name");
    const bool tracing =
        brxdlg::StoredNumber(BRXConfig::kRoutesKey, m_route, "Tracing Active") != 0;
    std::string traceFile = ReadText(m_route, "Trace File Name");
    // Only the LNIATA, the use-class flag and the tracing values survive from such a route, so no
    // host or class name belonging to the other provider is shown or saved back.
    if (ReadText(m_route, "Service Provider") != "ARLO") {
        // A route set up for another provider.
        m_className.clear();
        m_primary.clear();
        m_fallback.clear();
    }
    // For example, a stored LNIATA of "123456" drops any stored class name and disables the field.
    if (m_lniata != kPooled) m_className.clear();
    panel.Enable(dlg::kClassName, m_lniata == kPooled);
    // m_log must be initialised before LoadFields, because LoadFields calls m_log.Load.
    m_log.Init(tracing, std::move(traceFile), panel);
    LoadFields(panel);
}

void CArloDlg::LoadFields(IControlPanel& panel) {
    panel.SetText(dlg::kLniata, m_lniata);
    panel.SetText(dlg::kRouteName, m_route);
    panel.SetText(dlg::kPrimary, m_primary);
    panel.SetText(dlg::kFallback, m_fallback);
    m_log.Load(panel);
    panel.SetText(dlg::kClassName, m_className);
}

// Returns false and leaves every member unchanged when the check fails. After a failure the check
// is disarmed until OnOK or an LNIATA command arms it again, so a further SaveFields does not
// repeat the message.
bool CArloDlg::SaveFields(IControlPanel& panel) {
    const std::string lniata = panel.GetText(dlg::kLniata);
    if (m_checkArmed) {
        // A wrong length, such as five or seven characters, gives message 103. Otherwise
        // CheckAddressDigits picks 104, 105 or 106, or returns 0 when the digits pass.
        const int message =
            lniata.size() != 6 ? 103 : brxdlg::CheckAddressDigits(lniata, {104, 105, 106});
        if (message != 0) {
            m_checkArmed = false;
            uikit::ShowMessage(ArloDlgText(message), uikit::MessageIcon::Stop,
                               ArloDlgText(kMessageCaption));
            panel.SetFocus(dlg::kLniata);
            return false;
        }
    }
    m_lniata = lniata;
    m_primary = panel.GetText(dlg::kPrimary);
    m_fallback = panel.GetText(dlg::kFallback);
    m_log.Save(panel);
    m_className = panel.GetText(dlg::kClassName);
    return true;
}

void CArloDlg::OnCommand(int id, IControlPanel& panel) {
    // A command that m_log handles goes no further.
    if (m_log.OnCommand(id, panel)) return;
    switch (id) {
        case dlg::kLniata:
            // While the user is typing, a value shorter than six characters is saved without the
            // check. A value of six or more characters is checked, and anything longer than six
            // fails with 103.
            m_checkArmed = panel.GetText(dlg::kLniata).size() >= 6;
            if (!SaveFields(panel)) return;
            // This is the only place m_useClass is recomputed from the LNIATA; OnInitDialog keeps
            // the stored number.
            m_useClass = m_lniata == kPooled ? 1 : 0;
            // The class name that SaveFields just read is discarded, so every LNIATA command shows
            // an empty Class Name field.
            m_className.clear();
            panel.Enable(dlg::kClassName, m_lniata == kPooled);
            LoadFields(panel);
            return;
        case uikit::IDOK:
            OnOK(panel);
            return;
        case uikit::IDCANCEL:
            EndDialog(uikit::IDCANCEL);
            return;
        default:
            return;  // Advanced has no action
    }
}

// Arming the check here means OK always validates the LNIATA. On failure the dialog stays open
// with the focus on the LNIATA field.
void CArloDlg::OnOK(IControlPanel& panel) {
    m_checkArmed = true;
    if (!SaveFields(panel)) return;
    // Complete runs before Tracing and TraceFile are read below.
    m_log.Complete();
    // An empty primary host takes the provider default before it is written, so the store never
    // keeps an empty name unless the default is empty too.
    if (m_primary.empty()) m_primary = DefaultHost("Default Load Balancer Name");
    BRXConfig cfg;
    const std::string root = BRXConfig::kRoutesKey;
    (void)cfg.SetValue(root, m_route, "Load Balancer Name", m_primary);
    (void)cfg.SetValue(root, m_route, "Load Balancer IP Port", 12001UL);
    (void)cfg.SetValue(root, m_route, "Service Provider", "ARLO");
    // This repeats the OnInitDialog rule, because the class name may have been typed while the
    // LNIATA was still kPooled.
    if (m_lniata != kPooled) m_className.clear();
    (void)cfg.SetValue(root, m_route, "Class Name", m_className);
    (void)cfg.SetValue(root, m_route, "Lniata", m_lniata);
    (void)cfg.SetValue(root, m_route, "Use Class Name", m_useClass);
    if (m_fallback.empty()) m_fallback = DefaultHost("Default Load Balancer Fallback Name");
    (void)cfg.SetValue(root, m_route, "Load Balancer Fallback Name", m_fallback);
    (void)cfg.SetValue(root, m_route, "Tracing Active", m_log.Tracing() ? 1UL : 0UL);
    (void)cfg.SetValue(root, m_route, "Trace File Name", m_log.TraceFile());
    // The store results are ignored, so the dialog closes with OK even if a write failed.
    EndDialog(uikit::IDOK);
}

}  // namespace arlo
