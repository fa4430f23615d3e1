#include "hostdriver/AwaitedAnswers.h"

#include <algorithm>

#include "platform/Wait.h"

namespace quildrv {

void CAwaitedAnswers::Add(const Key& key) {
    platform::Mutex::Guard guard(m_lock);
    m_keys.push_back(key);
    m_none.Reset();
}

bool CAwaitedAnswers::Take(const Key& key) {
    platform::Mutex::Guard guard(m_lock);
    const auto found = std::find(m_keys.begin(), m_keys.end(), key);
    if (found == m_keys.end()) return false;
    m_keys.erase(found);
    if (m_keys.empty()) m_none.Set();
    return true;
}

void CAwaitedAnswers::Clear() {
    platform::Mutex::Guard guard(m_lock);
    m_keys.clear();
    m_none.Set();
}

std::size_t CAwaitedAnswers::Count() {
    platform::Mutex::Guard guard(m_lock);
    return m_keys.size();
}

bool CAwaitedAnswers::WaitForNone(platform::DWORD timeoutMs) {
    return platform::WaitForSingleObject(m_none, timeoutMs) == platform::WAIT_OBJECT_0;
}

}  // namespace quildrv
