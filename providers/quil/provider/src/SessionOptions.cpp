// The session options, the same in both QUIL providers.
#include <cstring>

#include "platform/Text.h"
#include "quilprov/Errors.h"
#include "quilprov/ProviderSession.h"

namespace quilprov {

namespace {

// Only a case-insensitive "TRUE" counts; any other text, such as "1" or "yes", is false.
bool IsTrue(const char* value) {
    return value != nullptr && platform::EqualsNoCase(value, "TRUE");
}

const char* TrueFalse(bool on) {
    return on ? "TRUE" : "FALSE";
}

// Every type but the three named ones reads back as "DEGAS", including kDeviceOther set from an
// unknown name.
const char* DeviceName(int type) {
    switch (type) {
        case kDeviceTerminal:
            return "TERMINAL";
        case kDevicePrinter:
            return "PRINTER";
        case kDeviceAsyncMini:
            return "ASYNCMINI";
        default:
            return "DEGAS";
    }
}

}  // namespace

int CProviderSession::SetOption(int option, const char* value) {
    // A null value is refused before any setting changes.
    if (value == nullptr) return kErrInvalidOption;
    switch (option) {
        case 1:
            m_option1 = IsTrue(value);
            return 0;
        case 2:
            m_translate = IsTrue(value);
            return 0;
        default:
            return kErrInvalidOption;
    }
}

int CProviderSession::SetServiceProviderOption(int option, const char* value) {
    if (value == nullptr) return kErrInvalidOption;
    switch (option) {
        case 1:
        case 2:
            return SetOption(option, value);
        case 3:
            // An unknown name is not an error; it selects kDeviceOther.
            m_deviceType = platform::EqualsNoCase(value, "TERMINAL")    ? kDeviceTerminal
                           : platform::EqualsNoCase(value, "PRINTER")   ? kDevicePrinter
                           : platform::EqualsNoCase(value, "ASYNCMINI") ? kDeviceAsyncMini
                                                                        : kDeviceOther;
            return 0;
        case 4:
            // This switches options 1 and 2 together: "TRUE" turns both off, and any other text
            // turns both on. Later calls for option 1 or 2 can still change either one.
            m_noTranslation = IsTrue(value);
            m_translate = !m_noTranslation;
            m_option1 = !m_noTranslation;
            return 0;
        case 5: {
            // The value is length-prefixed: its first byte is a count (0 to 255) of the bytes that
            // follow, and these are appended after the bytes already stored. For example, a count
            // of 3 followed by a count of 2 leaves m_optionBytes at 5. A call that would pass the
            // end of m_options stores nothing.
            const auto count = static_cast<std::size_t>(static_cast<std::uint8_t>(value[0]));
            if (m_optionBytes + count > m_options.size()) return kErrInvalidOption;
            std::memcpy(m_options.data() + m_optionBytes, value + 1, count);
            m_optionBytes += count;
            return 0;
        }
        case 6: {
            quil::SessionIdentity identity{};
            // Exactly identity.size() bytes are copied, whatever the value's length. The header is
            // then marked to maintain a session.
            std::memcpy(identity.data(), value, identity.size());
            m_header.SetIdentity(identity);
            m_header.SetKind(quil::kSessionMaintain);
            return 0;
        }
        default:
            return kErrInvalidOption;
    }
}

int CProviderSession::GetOption(int option, std::string& value) const {
    switch (option) {
        case 1:
            value = TrueFalse(m_option1);
            return 0;
        case 2:
            value = TrueFalse(m_translate);
            return 0;
        case 3:
            value = DeviceName(m_deviceType);
            return 0;
        case 8:
            // Option 8 (the pool key) can be read only here; GetServiceProviderOption rejects it.
            value = m_key.Key();
            return 0;
        default:
            return kErrInvalidOption;
    }
}

int CProviderSession::GetServiceProviderOption(int option, std::string& value) const {
    switch (option) {
        case 1:
        case 2:
        case 3:
            return GetOption(option, value);
        case 4:
            value = TrueFalse(m_noTranslation);
            return 0;
        case 5:
            // Given in the same form that option 5 takes: one count byte followed by the stored
            // bytes.
            value.assign(1, static_cast<char>(m_optionBytes));
            value.append(reinterpret_cast<const char*>(m_options.data()), m_optionBytes);
            return 0;
        case 6: {
            const quil::SessionIdentity identity = m_header.Identity();
            // Assigned with an explicit length because the identity is raw bytes that may contain
            // zeros.
            value.assign(reinterpret_cast<const char*>(identity.data()), identity.size());
            return 0;
        }
        default:
            return kErrInvalidOption;
    }
}

}  // namespace quilprov
