/*
 * Implements the Windows private profile calls (INI files) over POSIX files, reporting results
 * Windows-style through return counts and SetLastError. Reads take a shared parsed document from
 * ProfileCache and fall back to an empty document when the file cannot be read. A write takes an
 * exclusive flock on "<profile>.lock", parses the file fresh from disk, edits it, replaces its
 * contents and raises the shared count of writes, so that cached readers in any process look at
 * the file again. Bare file names resolve under WindowsDir and other names through MapPath.
 */
#include "platform/Profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ProfileCache.h"
#include "platform/FileOps.h"
#include "platform/MachineRoot.h"
#include "platform/Path.h"
#include "platform/ProfileParser.h"
#include "platform/SharedFiles.h"
#include "platform/Win32Error.h"

namespace platform {

namespace {

// True only for a bare name with no backslash, slash or colon: "app.ini" passes, "cfg/app.ini" and
// "C:app.ini" do not.
bool NamedWithoutFolder(std::string_view name) {
    return name.find_first_of("\\/:") == std::string_view::npos;
}

enum class LoadResult { Loaded, Missing, Failed };

// Reads and parses the file directly rather than through ProfileCache, so a writer holding the
// lock edits the bytes now on disk. A missing file or folder gives Missing with doc reset to
// empty, which lets the write create the file. Other read errors keep ReadWholeFile's last error,
// and a parse failure sets ERROR_INVALID_DATA.
LoadResult Load(const std::filesystem::path& path, ProfileDocument& doc) {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, bytes, ProfileParser::kMaxFileSize)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            doc = ProfileDocument{};
            return LoadResult::Missing;
        }
        return LoadResult::Failed;
    }
    if (!ProfileParser::Parse(bytes, doc)) {
        SetLastError(ERROR_INVALID_DATA);
        return LoadResult::Failed;
    }
    return LoadResult::Loaded;
}

// The document to read from: the file as it is now, or an empty one when it cannot be read.
std::shared_ptr<const ProfileDocument> LoadForRead(const char* fileName, bool& loaded,
                                                   bool known = false) {
    std::shared_ptr<const ProfileDocument> doc;
    const std::filesystem::path path = ProfilePath(fileName);
    // loaded is true only for a Loaded result. An empty path, Missing or Failed all leave doc to
    // the empty document made below, so callers never dereference null.
    loaded = !path.empty() &&
             (known ? ProfileCache::ReadKnown(path, doc) : ProfileCache::Read(path, doc)) ==
                 ProfileCache::Result::Loaded;
    if (!loaded) doc = std::make_shared<const ProfileDocument>();
    return doc;
}

// Returns the characters copied, excluding the terminator: "hello" into size 4 gives "hel" and
// returns 3.
std::uint32_t CopyValue(std::string_view text, char* buffer, std::uint32_t size) {
    if (size == 0 || buffer == nullptr) return 0;
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<std::uint32_t>(n);
}

// Zero-terminated names, one more zero at the end; a list that does not fit is cut and
// still ends with two zeros, and the result is size - 2.
std::uint32_t CopyList(const std::vector<std::string>& names, char* buffer, std::uint32_t size) {
    if (size == 0 || buffer == nullptr) return 0;
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    if (names.empty()) {
        buffer[0] = buffer[1] = '\0';
        return 0;
    }
    // Trace for {"ab","cd"} and size 5: room 4; "ab\0" fits and leaves room 1; "cd" needs 3, so no
    // bytes of it are copied; zeros go at index 3 and 4, and the result is 3.
    std::size_t room = size - 1;  // the final zero is always kept free
    char* out = buffer;
    for (const std::string& name : names) {
        const std::size_t need = name.size() + 1;
        if (need > room) {
            if (room > 0) {
                std::memcpy(out, name.data(), room - 1);
                out += room - 1;
                *out++ = '\0';
            }
            *out = '\0';
            return size - 2;
        }
        std::memcpy(out, name.c_str(), need);
        out += need;
        room -= need;
    }
    *out = '\0';
    return static_cast<std::uint32_t>(out - buffer);
}

// An empty list reports ERROR_FILE_NOT_FOUND even when the file itself was read.
std::uint32_t Listed(const std::vector<std::string>& names, char* buffer, std::uint32_t size) {
    const std::uint32_t n = CopyList(names, buffer, size);
    SetLastError(names.empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS);
    return n;
}

// Removes one matching pair only: 'a' gives a, while "a' and a lone quote stay as they are.
std::string_view StripQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool HasLineBreak(const char* text) {
    return text != nullptr && std::strpbrk(text, "\r\n") != nullptr;
}

// Trims spaces and tabs only, not other whitespace.
std::string_view Trimmed(const char* text) {
    std::string_view s(text);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// An exclusive lock on the file beside the profile, held for one write.
class WriteLock {
public:
    // On any failure m_fd stays -1, so held() is false and the last error says why. A missing lock
    // file is reported as ERROR_PATH_NOT_FOUND.
    explicit WriteLock(const std::filesystem::path& profile) {
        std::filesystem::path lock = profile;
        lock += ".lock";
        m_fd = OpenShared(lock, O_RDWR | O_CLOEXEC);
        if (m_fd < 0) {
            SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : FromErrno(errno));
            return;
        }
        int rc;
        // flock is retried when a signal interrupts it, so the constructor returns only once the
        // lock is held or has truly failed.
        do {
            rc = ::flock(m_fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            SetLastErrorFromErrno();
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~WriteLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool held() const noexcept { return m_fd >= 0; }
    // Tells the readers of every process that the profile changed.
    void CountWrite() const { ProfileCache::CountWrite(m_fd); }

private:
    int m_fd = -1;
};

}  // namespace

// A null or empty name sets ERROR_INVALID_PARAMETER and yields an empty path, which every caller
// tests.
std::filesystem::path ProfilePath(const char* fileName) {
    if (fileName == nullptr || *fileName == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    if (NamedWithoutFolder(fileName)) return WindowsDir() / fileName;
    return MapPath(fileName);
}

namespace {

// A null section lists the section names, and a null key lists the section's key names. Otherwise
// a value found in a loaded file is copied with its quotes stripped, reporting ERROR_MORE_DATA
// when it was cut short. Failing that, the default is copied with its trailing spaces removed, and
// ERROR_FILE_NOT_FOUND is set.
std::uint32_t ReadString(const char* section, const char* key, const char* defaultValue,
                         char* buffer, std::uint32_t size, const char* fileName, bool& loaded,
                         bool known) {
    loaded = false;
    const std::shared_ptr<const ProfileDocument> doc = LoadForRead(fileName, loaded, known);
    if (section == nullptr) return Listed(doc->SectionNames(), buffer, size);
    if (key == nullptr) return Listed(doc->KeyNames(section), buffer, size);

    if (loaded) {
        if (const auto value = doc->Value(section, key)) {
            const std::string_view text = StripQuotes(*value);
            const std::uint32_t n = CopyValue(text, buffer, size);
            SetLastError(n < text.size() ? ERROR_MORE_DATA : ERROR_SUCCESS);
            return n;
        }
    }
    std::string_view fallback = defaultValue ? defaultValue : "";
    while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
    const std::uint32_t n = CopyValue(fallback, buffer, size);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return n;
}

}  // namespace

std::uint32_t GetPrivateProfileString(const char* section, const char* key,
                                      const char* defaultValue, char* buffer, std::uint32_t size,
                                      const char* fileName) {
    bool loaded = false;
    return ReadString(section, key, defaultValue, buffer, size, fileName, loaded, false);
}

// Uses ReadKnown, so a document looked at within the same millisecond with no write counted since
// is given without a stat. fileRead tells whether the file was loaded.
std::uint32_t GetPrivateProfileString(const char* section, const char* key,
                                      const char* defaultValue, char* buffer, std::uint32_t size,
                                      const char* fileName, bool& fileRead) {
    return ReadString(section, key, defaultValue, buffer, size, fileName, fileRead, true);
}

// Parses an optional sign and leading decimal digits in unsigned arithmetic, stopping at the first
// non-digit: " -12x" gives 0u - 12. An empty value gives defaultValue, while "0" is one character
// and parses to 0.
std::uint32_t GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                                   const char* fileName) {
    if (section == nullptr || key == nullptr) return static_cast<std::uint32_t>(defaultValue);
    char text[64];
    if (GetPrivateProfileString(section, key, "", text, sizeof text, fileName) == 0)
        return static_cast<std::uint32_t>(defaultValue);
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    std::uint32_t result = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        result = result * 10u + static_cast<std::uint32_t>(*p - '0');
    return negative ? 0u - result : result;
}

std::uint32_t GetPrivateProfileSection(const char* section, char* buffer, std::uint32_t size,
                                       const char* fileName) {
    // A null section yields an empty double-zero list together with ERROR_INVALID_PARAMETER.
    if (section == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return CopyList({}, buffer, size);
    }
    bool loaded = false;
    return Listed(LoadForRead(fileName, loaded)->SectionEntries(section), buffer, size);
}

std::uint32_t GetPrivateProfileSectionNames(char* buffer, std::uint32_t size,
                                            const char* fileName) {
    bool loaded = false;
    return Listed(LoadForRead(fileName, loaded)->SectionNames(), buffer, size);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName) {
    if (section == nullptr) {
        // All three null asks Windows to flush its cache, which answers FALSE; the documents
        // kept here follow their files by themselves.
        if (key != nullptr || value != nullptr) SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Rejects text that would end a line, a section header or a key name once the file is
    // serialized.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
        std::strchr(section, ']') != nullptr ||
        (key != nullptr && std::strchr(key, '=') != nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::filesystem::path path = ProfilePath(fileName);
    if (path.empty()) return false;
    // Only bare names get their folder created; a mapped path must already have its parent.
    if (NamedWithoutFolder(fileName) && !CreateDirectories(path.parent_path())) return false;

    // The lock is held from the load through the replace, so two writers cannot both start from
    // the same old contents and lose an edit. It is released when lock goes out of scope.
    const WriteLock lock(path);
    if (!lock.held()) return false;
    ProfileDocument doc;
    const LoadResult loaded = Load(path, doc);
    if (loaded == LoadResult::Failed) return false;

    const std::string_view sectionName = Trimmed(section);
    bool changed;
    // A null key removes the whole section, a null value removes the key, and anything else sets
    // the value.
    if (key == nullptr)
        changed = doc.RemoveSection(sectionName);
    else if (value == nullptr)
        changed = doc.RemoveKey(sectionName, Trimmed(key));
    else
        changed = doc.SetValue(sectionName, Trimmed(key), value);
    // An edit that changes nothing succeeds without rewriting the file or raising the count.
    if (!changed) {
        SetLastError(ERROR_SUCCESS);
        return true;
    }
    const std::vector<std::uint8_t> bytes = doc.Serialize();
    if (!ReplaceFileContents(path, bytes)) return false;
    // The count is raised only after the new contents are in place, so a reader that sees the
    // raise and looks again finds the new file.
    lock.CountWrite();
    SetLastError(ERROR_SUCCESS);
    return true;
}

}  // namespace platform
