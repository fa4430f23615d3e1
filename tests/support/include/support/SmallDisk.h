// A small disk of its own under a folder, for tests of what code does when the disk is full:
// a file system in memory (tmpfs) of a fixed size, mounted on the folder in a mount namespace
// that only the calling thread, and the threads it starts from then on, are in; the rest of
// the machine never sees it. Mounting needs the right to (root, and a system that lets it):
// where it is refused, Mounted() is false and Refusal() says why, for the test to skip. When
// the object goes, the disk is unmounted and the thread goes back to its namespace.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace support {

class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& folder, std::size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    [[nodiscard]] bool Mounted() const { return m_mounted; }
    [[nodiscard]] const std::string& Refusal() const { return m_refusal; }

    // Takes every byte left on the disk with a file of its own; false when the disk did not
    // end up full.
    [[nodiscard]] bool Fill() const;
    // Gives back what Fill took.
    void Free() const;

private:
    bool Mount();
    bool Refuse(const char* step);

    std::filesystem::path m_folder;
    std::size_t m_bytes;
    int m_outer = -1;  // the mount namespace the thread was in
    bool m_entered = false;
    bool m_mounted = false;
    std::string m_refusal;
};

}  // namespace support
