#include "hostdriver/RegistrationPayload.h"

#include <optional>
#include <string>

#include "hostdriver/DesktopPayload.h"
#include "hostdriver/HostCode.h"

namespace quildrv {

bool CRegistrationPayload::Build() {
    std::string text = DesktopPayloadText();
    text += ",BRXAPI.OCX";
    std::optional<std::vector<std::uint8_t>> code = ToHostCode(text);
    platform::Mutex::Guard guard(m_lock);
    if (!code) {
        m_bytes.clear();
        return false;
    }
    m_bytes = std::move(*code);
    m_pending = true;
    return true;
}

std::vector<std::uint8_t> CRegistrationPayload::Bytes() {
    platform::Mutex::Guard guard(m_lock);
    return m_bytes;
}

}  // namespace quildrv
