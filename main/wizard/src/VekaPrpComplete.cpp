/*
 * A wizard page that lists the configured service providers, shows the chosen one's description
 * and lets the operator configure the device's route with it. OnInitDialog fills the list. On its
 * first activation only, OnSetActive selects the route's current provider, and it withholds Next
 * when no route is stored. Configuring calls the BRXAPI configuration for the chosen provider, and
 * only when that reports success does it store the route's alias, end system and provider in one
 * batch. For a passport reader, OnSetActive disables the list and the Configure button, and list
 * clicks are ignored.
 */
#include "wizard/VekaPrpComplete.h"

#include "brxapicfg/BRXConfig.h"
#include "core/TraceLog.h"
#include "platform/StoreBatch.h"
#include "wizard/Messages.h"
#include "wizard/PageSequence.h"
#include "wizard/PassportFlag.h"
#include "wizard/Store.h"
#include "wizard/WizardIds.h"

namespace wizard {

namespace {

using uikit::ControlKind;

// This is the value BRXAPIConfigureServiceProvider returns on success; any other result is treated
// as not configured.
constexpr int kConfigured = 1;

// What the operator is told when the store refuses the route's values.
constexpr char kNotConfigured[] =
    "The connection could not be saved: the route's previous settings are unchanged.";

uikit::DialogSpec PageSpec() {
    using C = CVekaPrpComplete;
    return {"Host Configuration",
            0,
            0,
            {{0, ControlKind::Group, "Connection Type"},
             {0, ControlKind::Label,
              "This determines how the device will connect to the remote host.  Select the "
              "service provider you want"},
             {C::IDC_PROVIDERS, ControlKind::ListBox, ""},
             {0, ControlKind::Group, "Description"},
             {C::IDC_DESCRIPTION, ControlKind::Label, ""},
             {C::IDC_CONFIGURE, ControlKind::Button, "Configure Connection...", false}}};
}

// Gives column 0 of the selected provider row, or an empty string when no row is selected.
std::string CaretText(const uikit::IControlPanel& panel) {
    const int row = panel.Selected(CVekaPrpComplete::IDC_PROVIDERS);
    return row >= 0 ? panel.RowText(CVekaPrpComplete::IDC_PROVIDERS, row, 0) : std::string();
}

}  // namespace

CVekaPrpComplete::CVekaPrpComplete() : CWizardPage(IDD_COMPLETE, PageSpec()) {}

void CVekaPrpComplete::ListProviders(uikit::IControlPanel& panel) {
    // Configure stays off until a provider is selected or the route's stored provider is found.
    panel.Enable(IDC_CONFIGURE, false);
    panel.ClearRows(IDC_PROVIDERS);
    BRXConfig config;
    std::string name;
    // Enumeration stops at the first index for which EnumKey reports non-zero, and each name is
    // cut to kMaxName characters.
    for (int index = 0; config.EnumKey(kProvidersKey, &name, index) == 0; ++index)
        panel.AddRow(IDC_PROVIDERS, {name.substr(0, kMaxName)});
}

void CVekaPrpComplete::OnInitDialog(uikit::IControlPanel& panel) {
    ListProviders(panel);
}

void CVekaPrpComplete::ShowProviderDescription(uikit::IControlPanel& panel,
                                               const std::string& provider) {
    if (provider.empty()) {
        panel.SetText(IDC_DESCRIPTION, kNoProvider);
        return;
    }
    std::string description;
    // A non-zero result from GetValue means the provider has no readable description.
    if (BRXConfig().GetValue(kProvidersKey, provider, "Description", &description) != 0) {
        panel.SetText(IDC_DESCRIPTION, kNoDescription);
        return;
    }
    panel.SetText(IDC_DESCRIPTION, description.substr(0, kMaxName));
}

void CVekaPrpComplete::OnSetActive(uikit::IControlPanel& panel) {
    Sheet()->SetWizardButtons(uikit::PSWIZB_BACK | uikit::PSWIZB_NEXT);
    // For a passport reader the page is only passed through: Back and Next stay enabled and
    // nothing is selected.
    if (PassportReaderFlag()) {
        panel.Enable(IDC_PROVIDERS, false);
        panel.Enable(IDC_CONFIGURE, false);
        return;
    }
    // Setting m_nFirstActivation to 0 keeps later activations from reselecting over the operator's
    // choice.
    if (m_nFirstActivation == 0) return;
    m_nFirstActivation = 0;
    panel.Enable(IDC_PROVIDERS, true);
    platform::StoreKey route;
    if (m_strRouteName.empty() ||
        OpenToRead(route, kRoutesKey + "\\" + m_strRouteName) != platform::ERROR_SUCCESS) {
        // A route has to be configured first.
        Sheet()->SetWizardButtons(uikit::PSWIZB_BACK);
        return;
    }
    const std::string provider = QueryString(route, "Service Provider");
    // The stored provider is matched as a prefix of a row. Without a match, the first row is
    // selected but no description is shown.
    const int found =
        provider.empty() ? -1 : uikit::FindRowByPrefix(panel, IDC_PROVIDERS, provider);
    panel.Select(IDC_PROVIDERS, found >= 0 ? found : 0);
    panel.Enable(IDC_CONFIGURE, true);
    if (found >= 0) ShowProviderDescription(panel, panel.RowText(IDC_PROVIDERS, found, 0));
    // Next is enabled again only on this path, where a stored route was found.
    Sheet()->SetWizardButtons(uikit::PSWIZB_BACK | uikit::PSWIZB_NEXT);
}

void CVekaPrpComplete::OnCommand(int id, uikit::IControlPanel& panel) {
    if (id == IDC_CONFIGURE) {
        OnConfigureConnection(panel);
    } else if (id == IDC_PROVIDERS && !PassportReaderFlag()) {
        panel.Enable(IDC_CONFIGURE, true);
        ShowProviderDescription(panel, CaretText(panel));
    }
}

void CVekaPrpComplete::OnConfigureConnection(uikit::IControlPanel& panel) {
    panel.Enable(IDC_CONFIGURE, true);
    const std::string provider = CaretText(panel);
    // Without a provider chosen there is nothing to configure.
    if (provider.empty()) return;
    std::string why;
    if (BRXAPIConfigureServiceProvider(provider, m_strRouteName, kDeviceKindPrinter, &why) !=
        kConfigured) {
        // A provider whose module cannot be loaded is not configured; the operator is told why.
        if (!why.empty()) {
            TRACE_FORMAT(CTraceLog::LEVEL_ERROR, "CVekaPrpComplete::OnConfigureConnection():",
                         "The service provider %s cannot be configured: %s", provider.c_str(),
                         why.c_str());
            static_cast<void>(TextBox("The service provider " + provider +
                                      " cannot be configured: " + why + "."));
        }
        // A failure that gives no reason returns here without a trace or a message box.
        return;
    }
    // The route's own values go together, and the wizard goes on only once they are stored.
    const std::string route = kRoutesKey + "\\" + m_strRouteName;
    platform::StoreBatch batch;
    batch.CreateKey(route);
    batch.SetString(route, "Alias", m_strRouteName);
    batch.SetString(route, "End System", "TREVO");
    batch.SetString(route, "Service Provider", provider);
    // On a refused write, the wizard buttons are left as they were, so the operator can try again.
    if (const platform::LONG rc = batch.Apply(); rc != platform::ERROR_SUCCESS) {
        TRACE_FORMAT(CTraceLog::LEVEL_ERROR, "CVekaPrpComplete::OnConfigureConnection():",
                     "Writing the route '%s' failed: %ld", m_strRouteName.c_str(),
                     static_cast<long>(rc));
        static_cast<void>(TextBox(kNotConfigured));
        return;
    }
    // Back is turned off once the route is stored, leaving Next alone.
    Sheet()->SetWizardButtons(uikit::PSWIZB_NEXT);
}

int CVekaPrpComplete::OnWizardNext(uikit::IControlPanel& /*panel*/) {
    // The page is recorded for going back before the sequence picks the page that follows
    // IDD_COMPLETE.
    PushThisPage();
    return NextAfter(IDD_COMPLETE);
}

int CVekaPrpComplete::OnWizardBack(uikit::IControlPanel& panel) {
    // Restores both buttons, which a stored configuration cut down to Next alone.
    Sheet()->SetWizardButtons(uikit::PSWIZB_BACK | uikit::PSWIZB_NEXT);
    return CWizardPage::OnWizardBack(panel);
}

}  // namespace wizard
