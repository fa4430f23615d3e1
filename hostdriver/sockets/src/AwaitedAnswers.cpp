/*
 * Keeps the answers still awaited from the host, each with its routing key, deadline and a flag
 * for whether its record has been written, all under m_lock. Add registers a key before its record
 * is sent. MarkWritten flags the entry once the record goes out. Take, GiveUpWritten and
 * TakeExpired remove entries when an answer arrives, when the connection closes or when a deadline
 * passes. Each change in size refreshes m_count and the m_none event, so WaitForNone can block
 * until nothing is awaited.
 */
#include "hostdriver/AwaitedAnswers.h"

#include <algorithm>

#include "platform/Wait.h"

namespace quildrv {

// Called under m_lock after each removal or addition. m_none is set when the list is empty and
// reset otherwise, so a waiter in WaitForNone wakes only once nothing is awaited.
void CAwaitedAnswers::Changed() {
    m_count = m_entries.size();
    if (m_entries.empty())
        m_none.Set();
    else
        m_none.Reset();
}

// Duplicates are kept: the same key added twice gives two entries, and each needs its own Take.
void CAwaitedAnswers::Add(const Key& key, std::uint64_t deadlineMs) {
    platform::Mutex::Guard guard(m_lock);
    m_entries.push_back({key, deadlineMs});
    Changed();
}

// Only the first unwritten entry with this key is marked, so two records with the same key each
// mark one entry. No match changes nothing.
void CAwaitedAnswers::MarkWritten(const Key& key) {
    platform::Mutex::Guard guard(m_lock);
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const Entry& e) { return !e.written && e.key == key; });
    if (found != m_entries.end()) found->written = true;
}

// Removes the first entry with the key, written or not. An answer that was not awaited returns
// false.
bool CAwaitedAnswers::Take(const Key& key) {
    platform::Mutex::Guard guard(m_lock);
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const Entry& e) { return e.key == key; });
    if (found == m_entries.end()) return false;
    m_entries.erase(found);
    Changed();
    return true;
}

// Drops every written entry, since no answer can come for it now; entries whose records are still
// queued stay awaited.
void CAwaitedAnswers::GiveUpWritten() {
    platform::Mutex::Guard guard(m_lock);
    std::erase_if(m_entries, [](const Entry& e) { return e.written; });
    Changed();
}

// A deadline equal to now counts as expired. For example, deadlines 100 and 250 at now 100 remove
// one entry and return 1.
std::size_t CAwaitedAnswers::TakeExpired(std::uint64_t nowMs) {
    platform::Mutex::Guard guard(m_lock);
    const std::size_t taken =
        std::erase_if(m_entries, [&](const Entry& e) { return e.deadlineMs <= nowMs; });
    Changed();
    return taken;
}

// The earliest deadline over all entries, written or not; nullopt for an empty list.
std::optional<std::uint64_t> CAwaitedAnswers::NextDeadline() {
    platform::Mutex::Guard guard(m_lock);
    if (m_entries.empty()) return std::nullopt;
    return std::min_element(
               m_entries.begin(), m_entries.end(),
               [](const Entry& a, const Entry& b) { return a.deadlineMs < b.deadlineMs; })
        ->deadlineMs;
}

std::size_t CAwaitedAnswers::Count() {
    platform::Mutex::Guard guard(m_lock);
    return m_entries.size();
}

// True only if m_none is signalled within the timeout. A timeout or a failed wait returns false.
bool CAwaitedAnswers::WaitForNone(platform::DWORD timeoutMs) {
    return platform::WaitForSingleObject(m_none, timeoutMs) == platform::WAIT_OBJECT_0;
}

}  // namespace quildrv
