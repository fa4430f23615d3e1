/*
 * Writes a device's session and route records into the store through a StoreBatch, whose changes
 * take effect together when Apply is called. A session names the TREVO end system and points at a
 * route of the same name. CreateRoute either rebuilds an existing ZEL or ARLO route with only its
 * known values, or, for a route without such a provider, fills in defaults chosen by the remote
 * host. WriteSessionAndRoute queues both records and applies them. RemoveDeviceRecords deletes a
 * device's route, session and device keys and lowers the instance's device count in one batch.
 */
#include "wizard/RouteRecords.h"

#include <vector>

#include "core/TraceLog.h"
#include "core/VekaStrings.h"
#include "platform/StoreKey.h"
#include "platform/Text.h"
#include "wizard/Store.h"
#include "wizard/WizardIds.h"

namespace wizard {

namespace {

constexpr char kEndSystem[] = "TREVO";
constexpr char kTraceFile[] = "C:\\BRXAPI.LOG";
constexpr std::uint32_t kZelPort = 1413;
constexpr std::uint32_t kArloPort = 12001;

// Holds a value's name and whether it is stored as a DWORD (true) or as a string (false).
struct Field {
    const char* name;
    bool dword;
};

// A provider's values as they are read back, in the order they are written again.
struct Value {
    const char* name;
    bool dword;
    std::string text;
    std::uint32_t number = 0;
};

// Searches linearly by name and returns null when no value of that name was read.
const Value* FindValue(const std::vector<Value>& values, const char* name) {
    for (const Value& v : values)
        if (std::string(v.name) == name) return &v;
    return nullptr;
}

// Reads the fields from the route's key and makes the key anew with the fields in
// `writeOrder`: every other value of the route is gone. A field that cannot be read is
// written empty (or 0).
void RecreateRoute(platform::StoreBatch& batch, const platform::StoreKey& route,
                   const std::string& routeKey, const std::vector<Field>& readOrder,
                   const std::vector<Field>& writeOrder) {
    std::vector<Value> values;
    for (const Field& f : readOrder) {
        Value v{f.name, f.dword, {}, 0};
        if (f.dword ? route.GetDword(f.name, v.number) != platform::ERROR_SUCCESS
                    : route.GetString(f.name, v.text) != platform::ERROR_SUCCESS) {
            v.number = 0;
            v.text.clear();
        }
        values.push_back(std::move(v));
    }
    // Every read is done before the delete is queued, so the values come from the route as it
    // stood before this batch.
    batch.DeleteKeyTree(routeKey);
    batch.CreateKey(routeKey);
    for (const Field& f : writeOrder) {
        // Each caller shown writes only names it also reads, so FindValue finds every one of them.
        const Value* v = FindValue(values, f.name);
        if (f.dword)
            batch.SetDword(routeKey, f.name, v->number);
        else
            batch.SetString(routeKey, f.name, v->text);
    }
}

// 0 for the ZEL gateway (strings 221 and 222), 2 for ARLO (223), -1 when the host is none
// of them.
int RemoteHostIndex(const std::string& host) {
    // Three strings are tried, starting at IDS_REMOTEHOST_ZEL; a string that fails to load is
    // logged and skipped.
    for (int i = 0; i < 3; ++i) {
        const std::string name =
            core::LoadVekaString(IDS_REMOTEHOST_ZEL + static_cast<std::uint32_t>(i));
        if (name.empty()) {
            TRACE_FORMAT(CTraceLog::LEVEL_ERROR,
                         "CVekaPrpDevices::CreateRoute(): LoadString():", "IDS_REMOTEHOST%i failed",
                         i);
            continue;
        }
        if (name == host) return i == 1 ? 0 : i;
    }
    return -1;
}

}  // namespace

void WriteSession(platform::StoreBatch& batch, const std::string& sessionName) {
    // The session key gets a TREVO subkey whose "Route Name" points back at the route of the same
    // name.
    const std::string session = kSessionsKey + "\\" + sessionName;
    batch.CreateKey(session + "\\TREVO");
    batch.SetString(session, "Default EndSystem", kEndSystem);
    batch.SetString(session + "\\TREVO", "Route Name", sessionName);
}

void CreateRoute(platform::StoreBatch& batch, const std::string& routeName,
                 const RouteDefaults& defaults) {
    const std::string key = kRoutesKey + "\\" + routeName;
    batch.CreateKey(key);
    platform::StoreKey route;
    std::string provider;
    // A provider that cannot be read, because the key does not open or has no such value, counts
    // as none, and the defaults below are written.
    if (route.Open(platform::HKEY_LOCAL_MACHINE, key) != platform::ERROR_SUCCESS ||
        route.GetString("Service Provider", provider) != platform::ERROR_SUCCESS)
        provider.clear();
    // The provider is compared in upper case, so "arlo" or "Arlo" is rebuilt as ARLO.
    provider = platform::ToUpperAscii(provider);
    if (provider == "ARLO") {
        const std::vector<Field> fields = {
            {"Service Provider", false},   {"LNIATA", false},
            {"Load Balancer Name", false}, {"Load Balancer Fallback Name", false},
            {"Class Name", false},         {"Load Balancer IP Port", true},
            {"Use Class Name", true},      {"Tracing Active", true},
            {"Trace File Name", false},    {"Alias", false},
            {"End System", false}};
        RecreateRoute(batch, route, key, fields, fields);
        return;
    }
    if (provider == "ZEL") {
        // The ZEL route reads "ZEL Port" last but writes it fourth, after "Tracing Active".
        RecreateRoute(batch, route, key,
                      {{"Service Provider", false},
                       {"LNIATA", false},
                       {"Tracing Active", true},
                       {"Trace File Name", false},
                       {"Server IP Address", false},
                       {"Alias", false},
                       {"End System", false},
                       {"ZEL Port", true}},
                      {{"Service Provider", false},
                       {"LNIATA", false},
                       {"Tracing Active", true},
                       {"ZEL Port", true},
                       {"Trace File Name", false},
                       {"Server IP Address", false},
                       {"Alias", false},
                       {"End System", false}});
        return;
    }
    const auto set = [&](const char* name, const std::string& value) {
        batch.SetString(key, name, value);
    };
    set("Alias", routeName);
    set("End System", kEndSystem);
    // An empty host is no host: it selects no defaults.
    const int host = defaults.remoteHost.empty() ? -1 : RemoteHostIndex(defaults.remoteHost);
    // Host 0 writes the ZEL defaults with port kZelPort (1413). Host 2 writes the ARLO defaults
    // with port kArloPort (12001), the fallback host and the trace file. With -1, only Alias and
    // End System are written, and the miss is logged.
    if (host == 0) {
        set("Service Provider", "ZEL");
        batch.SetDword(key, "ZEL Port", kZelPort);
        set("Server IP Address", defaults.hostAddress);
        set("Lniata", defaults.lniata);
    } else if (host == 2) {
        set("Service Provider", "ARLO");
        set("LNIATA", defaults.lniata);
        set("Load Balancer Name", defaults.hostAddress);
        set("Load Balancer Fallback Name", kArloFallbackHost);
        set("Class Name", "pss");
        batch.SetDword(key, "Load Balancer IP Port", kArloPort);
        batch.SetDword(key, "Use Class Name", 0);
        batch.SetDword(key, "Tracing Active", 0);
        set("Trace File Name", kTraceFile);
        // "Idle Timeout" is written only here and is not in the ARLO field list above, so a later
        // rebuild of this route drops it.
        batch.SetDword(key, "Idle Timeout", defaults.idleTimeout);
    } else {
        TRACE_STRING(CTraceLog::LEVEL_ERROR,
                     "CVekaPrpDevices::CreateRoute():", "Error: Out of bounds i");
    }
}

void AddSessionAndRoute(platform::StoreBatch& batch, const std::string& deviceId,
                        const RouteDefaults& defaults) {
    // The session is queued before the route; neither is stored until the batch is applied.
    WriteSession(batch, deviceId);
    CreateRoute(batch, deviceId, defaults);
}

platform::LONG WriteSessionAndRoute(const std::string& deviceId, const RouteDefaults& defaults) {
    platform::StoreBatch batch;
    AddSessionAndRoute(batch, deviceId, defaults);
    // Returns the store's result for the whole batch.
    return batch.Apply();
}

platform::LONG RemoveDeviceRecords(const std::string& deviceId, const std::string& instanceId,
                                   const char* logAs) {
    // The route, the session, the device key and the count go together: when the store
    // refuses any of it, the device keeps every record it had.
    platform::StoreBatch batch;
    batch.DeleteKeyTree(kRoutesKey + "\\" + deviceId);
    batch.DeleteKeyTree(kSessionsKey + "\\" + deviceId);
    batch.DeleteKeyTree(kApplicationKey + "\\" + deviceId);
    platform::StoreKey app;
    // When the application key cannot be opened, the count value is left as it is.
    if (app.Open(platform::HKEY_LOCAL_MACHINE, kApplicationKey) == platform::ERROR_SUCCESS) {
        const std::string countName = DeviceCountName(instanceId);
        std::uint32_t count = 0;
        // A count that cannot be read is taken as 0 and written as 0. Otherwise it drops by one,
        // so 3 becomes 2, and 0 never wraps around.
        if (app.GetDword(countName, count) != platform::ERROR_SUCCESS) count = 0;
        batch.SetDword(kApplicationKey, countName, count > 0 ? count - 1 : 0);
    }
    const platform::LONG rc = batch.Apply();
    // An empty logAs turns off the success trace; logAs is read directly, so it must not be null.
    if (rc == platform::ERROR_SUCCESS && logAs[0] != '\0')
        TRACE_FORMAT(CTraceLog::LEVEL_INFO, logAs, "Removed the records of '%s'", deviceId.c_str());
    return rc;
}

}  // namespace wizard
