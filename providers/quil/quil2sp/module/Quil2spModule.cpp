// The QUIL2SP module: the provider object of each connection under the common export layer,
// the provider's texts, and its configuration entry. Every call from the creator holds the
// module's provider lock, which the sessions' worker threads take too.
#include <new>

#include "platform/Export.h"
#include "quil2sp/ProviderLock.h"
#include "quil2sp/SPImp.h"
#include "quilprov/ModuleProvider.h"

namespace brxprovider {

IProviderObject* CreateProviderObject(BRXConn_& owner) {
    return new (std::nothrow)
        quilprov::CModuleProvider<quil2sp::spimp, quil2sp::ProviderLock::Guard>(owner);
}

const ProviderTexts& ProviderDescription() {
    return quilprov::QuilProviderTexts();
}

}  // namespace brxprovider

extern "C" TREVO_EXPORT int SPConfig(const char* route, int deviceKind) {
    return quilprov::RunRouteDialog(route, deviceKind);
}
