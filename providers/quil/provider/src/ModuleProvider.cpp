/*
 * Supplies the QUIL provider's fixed texts and runs its route dialog modally. Any exception from
 * building or running the dialog becomes a cancel result.
 */
#include "quilprov/ModuleProvider.h"

#include "brxdlg/RouteFields.h"
#include "quilprov/MainDlg.h"

namespace quilprov {

const brxprovider::ProviderTexts& QuilProviderTexts() {
    static const brxprovider::ProviderTexts texts{"Version 1.0", "Revision 0.2", "TCP/IP",
                                                  "QUIL Service Provider"};
    return texts;
}

int RunRouteDialog(const char* route, int deviceKind) noexcept {
    try {
        // A null route opens the dialog on an empty route name.
        CMainDlg dialog(route != nullptr ? route : "", deviceKind, brxdlg::StoreWritable());
        return uikit::RunModal(dialog);
    } catch (...) {
        return uikit::IDCANCEL;
    }
}

}  // namespace quilprov
