// CHostLookup: the terminal front end's host list. It fills the front end's host table with the
// PAID, host and cluster records of the directory (and writes them through to HOSTINFO.TXT), or,
// without the directory, from HOSTINFO.TXT, and resolves a PAID to its host. It reads its
// settings and writes its trace through its site, the front end.
#pragma once

#include <optional>
#include <string>

#include "session/DriverAbi.h"

namespace quildrv {

class CHostInfoTable;

class CHostLookupSite {
public:
    virtual std::string LookupSetting(const char* section, const char* key, unsigned int size) = 0;
    virtual std::string LookupRouteOrGlobal(const char* key, unsigned int size) = 0;
    // One formatted trace line of the site's method.
    virtual void LookupTrace(EPRIORITY priority, const char* method, const char* text) = 0;

protected:
    ~CHostLookupSite() = default;
};

class CHostLookup {
public:
    CHostLookup(CHostLookupSite& site, CHostInfoTable& table) : m_site(site), m_table(table) {}

    // The front end's Init: the directory unless NOLDAP is set, else (or when the directory
    // gives nothing and the table is still empty) the HOSTINFO file.
    void Load();
    // The directory's records into the table and into the file at `path`; false when the
    // directory cannot be reached or the table stays empty.
    bool LoadFromDirectory(const std::string& path);
    // The host of a PAID; nothing when the table has none.
    std::optional<std::string> Resolve(const char* paid);

private:
    void Trace(EPRIORITY priority, const char* method, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    CHostLookupSite& m_site;
    CHostInfoTable& m_table;
};

}  // namespace quildrv
