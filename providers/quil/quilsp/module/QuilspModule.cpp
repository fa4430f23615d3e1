// The QUILSP module: the provider object of each connection under the common export layer,
// the provider's texts, and its configuration entry. Its calls, sockets and timers share
// one thread.
#include <new>

#include "platform/Export.h"
#include "quilprov/ModuleProvider.h"
#include "quilsp/SPImp.h"

namespace brxprovider {

IProviderObject* CreateProviderObject(BRXConn_& owner) {
    return new (std::nothrow)
        quilprov::CModuleProvider<quilsp::spimp, quilprov::NoCallGuard>(owner);
}

const ProviderTexts& ProviderDescription() {
    return quilprov::QuilProviderTexts();
}

}  // namespace brxprovider

extern "C" TREVO_EXPORT int SPConfig(const char* route, int deviceKind) {
    return quilprov::RunRouteDialog(route, deviceKind);
}
