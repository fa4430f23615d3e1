#include "hostdriver/AwaitedAnswers.h"

#include <algorithm>

#include "platform/Wait.h"

namespace quildrv {

void CAwaitedAnswers::Add(const Key& key) {
    platform::Mutex::Guard guard(m_lock);
    m_entries.push_back({key});
    m_none.Reset();
}

void CAwaitedAnswers::MarkWritten(const Key& key) {
    platform::Mutex::Guard guard(m_lock);
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const Entry& e) { return !e.written && e.key == key; });
    if (found != m_entries.end()) found->written = true;
}

bool CAwaitedAnswers::Take(const Key& key) {
    platform::Mutex::Guard guard(m_lock);
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const Entry& e) { return e.key == key; });
    if (found == m_entries.end()) return false;
    m_entries.erase(found);
    if (m_entries.empty()) m_none.Set();
    return true;
}

void CAwaitedAnswers::GiveUpWritten() {
    platform::Mutex::Guard guard(m_lock);
    std::erase_if(m_entries, [](const Entry& e) { return e.written; });
    if (m_entries.empty()) m_none.Set();
}

std::size_t CAwaitedAnswers::Count() {
    platform::Mutex::Guard guard(m_lock);
    return m_entries.size();
}

bool CAwaitedAnswers::WaitForNone(platform::DWORD timeoutMs) {
    return platform::WaitForSingleObject(m_none, timeoutMs) == platform::WAIT_OBJECT_0;
}

}  // namespace quildrv
