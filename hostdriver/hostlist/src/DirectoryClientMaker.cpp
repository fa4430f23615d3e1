// The maker of the directory client in use: the LDAP client unless a test put another in its
// place. It stands apart from the interface so that the interface knows no client.
#include "hostdriver/DirectoryClient.h"
#include "hostdriver/LdapDirectoryClient.h"
#include "platform/Mutex.h"
#include "platform/ThreadSafety.h"

namespace quildrv {

namespace {

platform::Mutex g_makerLock;
DirectoryClientMaker g_maker TREVO_GUARDED_BY(g_makerLock);

}  // namespace

void SetDirectoryClientMaker(DirectoryClientMaker maker) {
    platform::Mutex::Guard lock(g_makerLock);
    g_maker = std::move(maker);
}

std::unique_ptr<CDirectoryClient> MakeDirectoryClient() {
    DirectoryClientMaker maker;
    {
        platform::Mutex::Guard lock(g_makerLock);
        maker = g_maker;
    }
    if (maker) return maker();
    return std::make_unique<CLdapDirectoryClient>();
}

}  // namespace quildrv
