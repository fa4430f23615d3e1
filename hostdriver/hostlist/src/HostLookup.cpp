/*
 * Fills the host table either from the directory, writing each complete entry through to the
 * HOSTINFO file, or from that file, and resolves a PAID through the table. Load picks the source:
 * LoadFromDirectory gathers its settings, builds the base name, connects through
 * MakeDirectoryClient and reads three attributes from each entry. Resolve hands the PAID to the
 * table's matching. All traces go to the site under the method names "Init",
 * "GetListOfPaidsFromLDAP" and "GetDomainName".
 */
#include "hostdriver/HostLookup.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "hostdriver/DirectoryClient.h"
#include "hostdriver/HostInfoTable.h"
#include "platform/MachineRoot.h"
#include "platform/Text.h"

namespace quildrv {

namespace {

constexpr EPRIORITY kError = UTKLogger::CPriority::ERROR;
constexpr EPRIORITY kInfo = UTKLogger::CPriority::INFO;
constexpr EPRIORITY kDebug = UTKLogger::CPriority::DEBUG;

}  // namespace

// Text longer than the buffer is cut by vsnprintf rather than overflowing.
void CHostLookup::Trace(EPRIORITY priority, const char* method, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_site.LookupTrace(priority, method, text);
}

void CHostLookup::Load() {
    const char* method = "Init";
    // The route or global HOSTINFO setting names the file; otherwise it is HOSTINFO.TXT in the
    // Windows directory.
    std::string path = m_site.LookupRouteOrGlobal("HOSTINFO", 256);
    if (path.empty()) path = (platform::WindowsDir() / "HOSTINFO.TXT").string();
    // atoi gives 0 for an empty or non-numeric setting, so the directory is tried unless NOLDAP
    // holds a nonzero number.
    if (std::atoi(m_site.LookupSetting(nullptr, "NOLDAP", 2).c_str()) == 0) {
        if (LoadFromDirectory(path)) {
            Trace(kInfo, method, "GetListOfPaidsFromLDAP succeeeded! returning true");
            return;
        }
        // A failed directory load still ends here when the table already holds records, and then
        // the file is not read.
        if (!m_table.Empty()) {
            Trace(kInfo, method, "local host info found! returning true");
            return;
        }
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        Trace(kError, method, "Could not open %s. returning true", path.c_str());
        return;
    }
    // Appends to whatever the table already holds.
    m_table.Load(file);
    Trace(kInfo, method, "returning true");
}

bool CHostLookup::LoadFromDirectory(const std::string& path) {
    const char* method = "GetListOfPaidsFromLDAP";
    const std::string address = m_site.LookupSetting("GLOBAL", "LDAPADDR", 128);
    if (address.empty()) {
        Trace(kError, method, "Unable to obtain LDAP address setting! returning false");
        return false;
    }
    std::string port = m_site.LookupSetting("GLOBAL", "LDAPPORT", 32);
    // 389 is the standard LDAP port.
    if (port.empty()) port = "389";
    std::string parts[3];
    const char* keys[3] = {"CN", "OU", "O"};
    for (int i = 0; i < 3; ++i) {
        parts[i] = m_site.LookupRouteOrGlobal(keys[i], 64);
        if (parts[i].empty()) {
            Trace(kError, method, "Unable to obtain LDAP %s setting! returning false", keys[i]);
            return false;
        }
    }
    // For example CN=HOSTS, OU=NET and O=CORP give "cn=HOSTS,ou=NET,o=CORP".
    const std::string base = "cn=" + parts[0] + ",ou=" + parts[1] + ",o=" + parts[2];
    const std::string timeoutText = m_site.LookupRouteOrGlobal("LDAPCONNECTTIMEOUT", 8);
    // A missing, non-numeric, zero or negative value falls back to 3 seconds.
    int timeout = std::atoi(timeoutText.c_str());
    if (timeout > 0) {
        Trace(kInfo, method, "LDAPCONNECTTIMEOUT=%d", timeout);
    } else {
        timeout = 3;
        Trace(kInfo, method, "Default LDAPCONNECTTIMEOUT=%d", timeout);
    }
    std::unique_ptr<CDirectoryClient> client = MakeDirectoryClient();
    if (!client || !client->Connect(address, std::atoi(port.c_str()), base, timeout)) {
        Trace(kError, method, "LDAP Init failed!");
        // Close is called even after a failed Connect.
        if (client) client->Close();
        return false;
    }
    Trace(kDebug, method, "LDAP Init Succeeded");
    if (client->Search({"quil-hostname", "quil-host", "quil-cluster"})) {
        std::vector<HostInfoRecord> records;
        do {
            // Only the first value of each attribute is used, in upper case; a missing attribute
            // gives an empty text, which rejects the entry.
            const auto first = [&client](const char* attribute) {
                std::vector<std::string> values = client->GetValues(attribute);
                return values.empty() ? std::string() : platform::ToUpperAscii(values.front());
            };
            // quil-host supplies the PAID and quil-hostname the host.
            HostInfoRecord record{first("quil-host"), first("quil-hostname"),
                                  first("quil-cluster")};
            if (record.paid.empty() || record.host.empty() || record.cluster.empty()) {
                Trace(kError, method, "entry without all three attributes skipped");
                // In a do-while, continue jumps to the condition, so NextEntry still advances past
                // the skipped entry.
                continue;
            }
            records.push_back(std::move(record));
        } while (client->NextEntry());
        // The file is truncated and rewritten only when at least one entry was complete, so an
        // empty result leaves the old file alone. A write failure is only traced, and the table is
        // still filled.
        if (!records.empty()) {
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            for (const HostInfoRecord& record : records) {
                file << HostInfoLine(record);
                m_table.Add(record);
            }
            if (!file) Trace(kError, method, "Could not write %s", path.c_str());
        }
    }
    client->Close();
    // The result depends on the table, so records that were there before this call make a failed
    // search still return true.
    if (m_table.Empty()) {
        Trace(kError, method, "PaidsMgr is empty. returning false");
        return false;
    }
    Trace(kInfo, method, "returning true");
    return true;
}

std::optional<std::string> CHostLookup::Resolve(const char* paid) {
    const char* method = "GetDomainName";
    if (paid == nullptr) {
        Trace(kError, method, "pPAID is NULL! returning NULL");
        return std::nullopt;
    }
    std::optional<std::string> host = m_table.Resolve(paid);
    if (host)
        Trace(kInfo, method, "returning %s", host->c_str());
    else
        Trace(kError, method, "Unable to resolve domain name %s. returning NULL", paid);
    return host;
}

}  // namespace quildrv
