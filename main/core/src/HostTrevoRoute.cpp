// The host link's route: what it reads from its device's key under the routes, at its start
// and again before each connect, when the route in the store may have changed since.
#include <cstdlib>

#include "HostTrevoInternal.h"
#include "core/Branding.h"
#include "core/HostCtrl.h"
#include "core/HostTrevo.h"
#include "core/TraceLog.h"
#include "core/VekaStrings.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/Time.h"

namespace core {

namespace {

// The values each service provider keeps its route's terminal address, host address and
// port in (none where it keeps none), and whether its host address names the primary host.
struct ProviderValues {
    const char* provider;
    const char* lniata;
    const char* address;
    const char* port;
    bool bPrimaryHost;
};

constexpr ProviderValues kProviders[] = {
    {"ZEL", "Lniata", "Server IP Address", "ZEL Port", false},
    {"ARLO", "LNIATA", "Load Balancer Name", "Load Balancer IP Port", false},
    {"MUX", "Lniata", nullptr, nullptr, false},
    {"NEB", "Object Name", nullptr, nullptr, false},
    {"QUIL", nullptr, "Remote IP Address", nullptr, true},
    {"QUIL2", "LNIATA", "Remote IP Address", "Remote Port", true},
    {"TAVRIX", nullptr, nullptr, nullptr, false},
};

// The provider's row; none for a provider the link does not know (the names are exact).
const ProviderValues* ProviderRow(const std::string& provider) {
    for (const ProviderValues& row : kProviders)
        if (provider == row.provider) return &row;
    return nullptr;
}

// The host a route's address names: the address itself where it is one, else a name's part
// before its first dot (where there is one after its first character), else none.
std::string PrimaryHostOf(const std::string& address) {
    return CHostCtrl::IsValidHostAddress(address.c_str()) ? address
                                                          : hostlink::HostBeforeDot(address);
}

}  // namespace

std::string CHostTrevo::RouteKey() const {
    return std::string(kRoutesKey) + "\\" + m_strDeviceName;
}

void CHostTrevo::ReadRoute() {
    // Which product name the program shows decides which host character table is used.
    const std::string text = LoadVekaString(BrandStringId(BrandText::ProductName));
    {
        platform::CriticalSection::Guard lock(m_csState);
        m_judge.m_settings.m_bPlatformTitle = platform::EqualsNoCase(text, "TREVO Quorvix") &&
                                              platform::EqualsNoCase(text, m_strHost);
    }
    const CHostRoute route = ReadRouteValues();
    if (route.m_bKey) TakeRoute(route, "CHostTrevo::CHostTrevo():");
    m_bPreventUnicodeConversion =
        platform::GetPrivateProfileInt("Client", "Prevent Unicode Conversion", 0, "TREVO.INI") != 0;
    std::srand(static_cast<unsigned>(platform::CurrentTime()));
}

CHostRoute CHostTrevo::ReadRouteValues() {
    CHostRoute route;
    const std::string key = RouteKey();
    if (!m_pRegistry || !m_pRegistry->KeyExists(key)) return route;
    route.m_bKey = true;
    // A value that is missing (or of another type) leaves its field empty; the store's
    // facade logs the failed read.
    static_cast<void>(
        m_pRegistry->QueryString(key, "Service Provider", route.m_strServiceProvider));
    const ProviderValues* row = ProviderRow(route.m_strServiceProvider);
    if (!row) return route;
    if (row->lniata)
        static_cast<void>(m_pRegistry->QueryString(key, row->lniata, route.m_strLNIATA));
    if (row->address)
        static_cast<void>(m_pRegistry->QueryString(key, row->address, route.m_strHostAddress));
    if (row->port) static_cast<void>(m_pRegistry->QueryDWORD(key, row->port, route.m_nHostPort));
    return route;
}

void CHostTrevo::TakeRoute(const CHostRoute& route, const char* pszLabel) {
    m_route = route;
    const ProviderValues* row = ProviderRow(route.m_strServiceProvider);
    if (!row && route.m_bKey) {
        SetLastError(TRACE_FORMAT(2, pszLabel, "Unknown Service Provider %s",
                                  route.m_strServiceProvider.c_str()));
    }
    {
        platform::CriticalSection::Guard lock(m_csState);
        m_strPrimaryHost = row && row->bPrimaryHost ? PrimaryHostOf(route.m_strHostAddress) : "";
        m_strCurrentHost = m_strPrimaryHost;
        m_strLastGoodHost.clear();
        m_judge.m_settings.m_bControlFrames = route.m_strServiceProvider == "QUIL";
        m_judge.m_bControlSignalPending = true;
    }
    SetLNIATA(route.m_strLNIATA);
}

void CHostTrevo::TakeChangedRoute(const char* pszLabel) {
    const CHostRoute route = ReadRouteValues();
    if (route == m_route) return;
    const CHostRoute& was = m_route;
    TRACE_FORMAT(0, pszLabel,
                 "'%s', Route changed: ServiceProvider='%s', RemoteHostAddress=%s, Port=%u, "
                 "LNIATA=%s (was ServiceProvider='%s', RemoteHostAddress=%s, Port=%u, LNIATA=%s)",
                 m_strDeviceName.c_str(), route.m_strServiceProvider.c_str(),
                 route.m_strHostAddress.c_str(), route.m_nHostPort, route.m_strLNIATA.c_str(),
                 was.m_strServiceProvider.c_str(), was.m_strHostAddress.c_str(), was.m_nHostPort,
                 was.m_strLNIATA.c_str());
    TakeRoute(route, pszLabel);
}

}  // namespace core
