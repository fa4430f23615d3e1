/*
 * Turns "PAID;host;cluster;" lines into records and back, and finds the host of a PAID, with a
 * trailing "*" in a record's PAID acting as a prefix pattern. CHostInfoTable keeps the host
 * records under m_hostLock and the cluster records (state, LID, RID) under m_clusterLock. A
 * cluster record is keyed by the cluster name that ClusterOf finds through the host records, so
 * the cluster methods hold m_clusterLock and then take m_hostLock inside ClusterOf. Clear lets go
 * of m_hostLock before it takes m_clusterLock, so no method takes the two locks in the other
 * order.
 */
#include "hostdriver/HostInfoTable.h"

#include "platform/Text.h"

namespace quildrv {

std::optional<HostInfoRecord> ParseHostInfoLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    // Shorter lines cannot hold three fields; the loop below rejects any other line with an empty
    // field.
    if (line.size() < 3) return std::nullopt;
    std::string_view fields[3];
    // Each pass takes the text up to the next ';'. The third field may end at the line's end, and
    // anything after the third ';' is ignored. For example "P1;HOSTA;C1;\r\n" gives
    // {"P1","HOSTA","C1"}, while "P1;;C1" and "P1;HOSTA" give nothing.
    for (auto& field : fields) {
        const std::size_t end = line.find(';');
        field = line.substr(0, end);
        line = end == std::string_view::npos ? std::string_view{} : line.substr(end + 1);
        if (field.empty()) return std::nullopt;
    }
    return HostInfoRecord{std::string(fields[0]), std::string(fields[1]), std::string(fields[2])};
}

std::string HostInfoLine(const HostInfoRecord& record) {
    // Load reads back what this writes, because ParseHostInfoLine drops the "\r\n".
    return record.paid + ";" + record.host + ";" + record.cluster + ";\r\n";
}

std::optional<std::string> ResolvePaid(const std::vector<HostInfoRecord>& records,
                                       std::string_view paid) {
    // Records are tried in table order and the first match wins, so an earlier pattern shadows any
    // later record that would also match.
    for (const HostInfoRecord& r : records) {
        // The answer is the asked PAID, in its own case, followed by the record's host. A record
        // "AB*" with host ".X" turns "ab12" into "ab12.X", and a PAID of "*" alone matches every
        // PAID.
        if (!r.paid.empty() && r.paid.back() == '*') {
            const std::string_view prefix(r.paid.data(), r.paid.size() - 1);
            if (paid.size() >= prefix.size() &&
                platform::EqualsNoCase(paid.substr(0, prefix.size()), prefix))
                return std::string(paid) + r.host;
        } else if (platform::EqualsNoCase(r.paid, paid)) {
            return r.host;
        }
    }
    return std::nullopt;
}

void CHostInfoTable::Add(HostInfoRecord record) {
    platform::CriticalSection::Guard lock(m_hostLock);
    m_hosts.push_back(std::move(record));
}

// Appends without clearing and skips malformed lines silently; the count covers only the lines
// that parsed.
std::size_t CHostInfoTable::Load(std::istream& in) {
    platform::CriticalSection::Guard lock(m_hostLock);
    std::size_t added = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (auto record = ParseHostInfoLine(line)) {
            m_hosts.push_back(std::move(*record));
            ++added;
        }
    }
    return added;
}

bool CHostInfoTable::Empty() const {
    platform::CriticalSection::Guard lock(m_hostLock);
    return m_hosts.empty();
}

void CHostInfoTable::Clear() {
    {
        platform::CriticalSection::Guard lock(m_hostLock);
        m_hosts.clear();
    }
    platform::Mutex::Guard lock(m_clusterLock);
    m_clusters.clear();
}

// A copy, so callers can walk it without holding the lock.
std::vector<HostInfoRecord> CHostInfoTable::Records() const {
    platform::CriticalSection::Guard lock(m_hostLock);
    return m_hosts;
}

std::optional<std::string> CHostInfoTable::Resolve(std::string_view paid) const {
    platform::CriticalSection::Guard lock(m_hostLock);
    return ResolvePaid(m_hosts, paid);
}

// The name is compared with both the PAID and the host field of each record; the first record that
// matches gives the cluster.
std::optional<std::string> CHostInfoTable::ClusterOf(std::string_view host) const {
    platform::CriticalSection::Guard lock(m_hostLock);
    for (const HostInfoRecord& r : m_hosts)
        if (platform::EqualsNoCase(r.paid, host) || platform::EqualsNoCase(r.host, host))
            return r.cluster;
    return std::nullopt;
}

// The caller must hold m_clusterLock. Cluster names compare without case, so all hosts of one
// cluster share a single record, and `make` appends a default record when none exists yet.
CHostInfoTable::Cluster* CHostInfoTable::ClusterRecord(std::string_view host, bool make) {
    const std::optional<std::string> name = ClusterOf(host);
    if (!name) return nullptr;
    for (Cluster& c : m_clusters)
        if (platform::EqualsNoCase(c.name, *name)) return &c;
    // Only SetState creates records, so the LID and RID setters do nothing for a cluster that has
    // never had a state set.
    if (!make) return nullptr;
    Cluster& added = m_clusters.emplace_back();
    added.name = *name;
    return &added;
}

const CHostInfoTable::Cluster* CHostInfoTable::ClusterRecord(std::string_view host) const {
    // With `make` false the non-const overload never changes m_clusters.
    return const_cast<CHostInfoTable*>(this)->ClusterRecord(host, false);
}

void CHostInfoTable::SetState(std::string_view host, int state) {
    platform::Mutex::Guard lock(m_clusterLock);
    if (Cluster* c = ClusterRecord(host, true)) c->state = state;
}

int CHostInfoTable::State(std::string_view host) const {
    platform::Mutex::Guard lock(m_clusterLock);
    const Cluster* c = ClusterRecord(host);
    // kNoCluster covers both an unknown host and a cluster that has no record yet.
    return c != nullptr ? c->state : kNoCluster;
}

std::optional<Lid> CHostInfoTable::DomainLid(std::string_view host) const {
    platform::Mutex::Guard lock(m_clusterLock);
    const Cluster* c = ClusterRecord(host);
    if (c == nullptr || !c->hasLid) return std::nullopt;
    return c->lid;
}

void CHostInfoTable::SetDomainLid(std::string_view host, const Lid& lid) {
    platform::Mutex::Guard lock(m_clusterLock);
    if (Cluster* c = ClusterRecord(host, false)) {
        c->lid = lid;
        // A zero LID is stored but clears hasLid, so DomainLid then answers nothing.
        c->hasLid = lid != Lid{};
    }
}

std::optional<Rid> CHostInfoTable::DomainRid(std::string_view host) const {
    platform::Mutex::Guard lock(m_clusterLock);
    const Cluster* c = ClusterRecord(host);
    if (c == nullptr || !c->hasRid) return std::nullopt;
    return c->rid;
}

void CHostInfoTable::SetDomainRid(std::string_view host, const Rid& rid) {
    platform::Mutex::Guard lock(m_clusterLock);
    if (Cluster* c = ClusterRecord(host, false)) {
        c->rid = rid;
        // Same rule as for the LID: a zero RID clears hasRid.
        c->hasRid = rid != Rid{};
    }
}

}  // namespace quildrv
