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
#include "quil/RoutePort.h"

namespace core {

namespace {

// The values each service provider keeps its route's terminal address, host address and port
// in (none where it keeps none); whether the link itself takes the terminal address and port
// (on a QUIL route the host assigns the address, and the link keeps no port) and whether the
// address names the primary host; and whether the provider goes to a port of its own where
// the route names none (and writes it in).
struct ProviderValues {
    const char* provider;
    const char* lniata;
    const char* address;
    const char* port;
    bool bLinkTakesLniataAndPort;
    bool bPrimaryHost;
    bool bQuilPort;
};

constexpr ProviderValues kProviders[] = {
    {"ZEL", "Lniata", "Server IP Address", "ZEL Port", true, false, false},
    {"ARLO", "LNIATA", "Load Balancer Name", "Load Balancer IP Port", true, false, false},
    {"MUX", "Lniata", nullptr, nullptr, true, false, false},
    {"NEB", "Object Name", nullptr, nullptr, true, false, false},
    {"QUIL", "LNIATA", "Remote IP Address", "Remote Port", false, true, true},
    {"QUIL2", "LNIATA", "Remote IP Address", "Remote Port", true, true, true},
    {"TAVRIX", nullptr, nullptr, nullptr, true, false, false},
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

bool CHostRoute::SameForProvider(const CHostRoute& other) const {
    return m_bKey == other.m_bKey && m_strServiceProvider == other.m_strServiceProvider &&
           m_strLNIATA == other.m_strLNIATA &&
           platform::EqualsNoCase(m_strHostAddress, other.m_strHostAddress) &&
           m_nProviderPort == other.m_nProviderPort;
}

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
    // A value that is missing, or of another type, leaves its field empty; its read is
    // logged, a missing one only where the link itself takes the value.
    static_cast<void>(
        m_pRegistry->QueryTypedString(key, "Service Provider", route.m_strServiceProvider, true));
    const ProviderValues* row = ProviderRow(route.m_strServiceProvider);
    if (!row) return route;
    const bool bTaken = row->bLinkTakesLniataAndPort;
    if (row->lniata)
        static_cast<void>(
            m_pRegistry->QueryTypedString(key, row->lniata, route.m_strLNIATA, bTaken));
    if (row->address)
        static_cast<void>(
            m_pRegistry->QueryTypedString(key, row->address, route.m_strHostAddress, true));
    const bool bPort =
        row->port && m_pRegistry->QueryTypedDWORD(key, row->port, route.m_nHostPort, bTaken);
    route.m_nProviderPort = route.m_nHostPort;
    if (!bPort && row->bQuilPort) {
        // The provider reads the dynamic pool's option only from a route with a host address.
        std::uint32_t nDynamicTa = quil::kNoDynamicTaOption;
        if (!route.m_strHostAddress.empty())
            static_cast<void>(
                m_pRegistry->QueryTypedDWORD(key, "DynamicTA Option", nDynamicTa, false));
        std::string strDevice;
        static_cast<void>(m_pRegistry->QueryTypedString(key, "Device", strDevice, false));
        route.m_nProviderPort =
            quil::DefaultRoutePort(route.m_strLNIATA, nDynamicTa, strDevice == "PRINTER");
    }
    return route;
}

void CHostTrevo::TakeRoute(const CHostRoute& route, const char* pszLabel) {
    m_route = route;
    const ProviderValues* row = ProviderRow(route.m_strServiceProvider);
    if (!row && route.m_bKey) {
        SetLastError(TRACE_FORMAT(2, pszLabel, "Unknown Service Provider %s",
                                  route.m_strServiceProvider.c_str()));
    }
    const bool bTaken = row && row->bLinkTakesLniataAndPort;
    {
        platform::CriticalSection::Guard lock(m_csState);
        m_strPrimaryHost = row && row->bPrimaryHost ? PrimaryHostOf(route.m_strHostAddress) : "";
        m_strCurrentHost = m_strPrimaryHost;
        m_strLastGoodHost.clear();
        m_judge.m_settings.m_bControlFrames = route.m_strServiceProvider == "QUIL";
        m_judge.m_bControlSignalPending = true;
    }
    SetLNIATA(bTaken ? route.m_strLNIATA : "");
}

std::uint32_t CHostTrevo::GetHostPort() const noexcept {
    const ProviderValues* row = ProviderRow(m_route.m_strServiceProvider);
    return row && row->bLinkTakesLniataAndPort ? m_route.m_nHostPort : 0;
}

void CHostTrevo::TakeChangedRoute(const char* pszLabel) {
    const CHostRoute route = ReadRouteValues();
    if (route.SameForProvider(m_route)) return;
    const CHostRoute& was = m_route;
    TRACE_FORMAT(0, pszLabel,
                 "'%s', %s: ServiceProvider='%s', RemoteHostAddress=%s, Port=%u, "
                 "LNIATA=%s (was ServiceProvider='%s', RemoteHostAddress=%s, Port=%u, LNIATA=%s)",
                 m_strDeviceName.c_str(), kRouteChanged, route.m_strServiceProvider.c_str(),
                 route.m_strHostAddress.c_str(), route.m_nProviderPort, route.m_strLNIATA.c_str(),
                 was.m_strServiceProvider.c_str(), was.m_strHostAddress.c_str(),
                 was.m_nProviderPort, was.m_strLNIATA.c_str());
    TakeRoute(route, pszLabel);
}

}  // namespace core
