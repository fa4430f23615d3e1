// First-in, first-out list of message buffers shared by the thread that receives host
// messages (it appends) and the device's send thread (it reads and removes the head). Every
// operation takes the queue's own lock and calls nothing outside the queue while holding it.
// A holder that takes a lock of its own around the queue's operations writes that order down
// with TREVO_ACQUIRED_AFTER on its queue member: for that the queue counts as a lock.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/MessageBuffer.h"
#include "platform/Mutex.h"

namespace core {

class TREVO_CAPABILITY("message queue") CMessageBufferQueue {
public:
    CMessageBufferQueue() = default;
    CMessageBufferQueue(const CMessageBufferQueue&) = delete;
    CMessageBufferQueue& operator=(const CMessageBufferQueue&) = delete;

    // Queues the whole text, embedded zero bytes included; a host message with the header
    // its acknowledgement answers.
    void AddString(const std::string& text, int iType,
                   const std::optional<HostMessageHeader>& header = std::nullopt);
    void AddBytes(std::span<const std::uint8_t> data, int iType,
                  const std::optional<HostMessageHeader>& header = std::nullopt);
    // Appends the head's bytes to out and gives its type; removes the head when asked, in the
    // same step, and then it is the message taken for writing. On an empty queue out and
    // iType are left as they were.
    void GetHead(std::string& out, int& iType, bool bRemove);
    // The buffer lent by GetHeadBuffer is the message taken for writing.
    void NoteTaken(const CMessageBuffer& buffer);
    // The header of the message last taken for writing (none when it had none).
    std::optional<HostMessageHeader> TakenHeader() const;
    // Lends the head buffer (none when empty). Only the thread that removes heads may use it.
    CMessageBuffer* GetHeadBuffer();
    void RemoveHead();
    // Removes the head and hands it over (none when empty).
    std::unique_ptr<CMessageBuffer> PopHead();
    bool IsEmpty() const;

private:
    mutable platform::Mutex m_cs;
    std::deque<std::unique_ptr<CMessageBuffer>> m_buffers TREVO_GUARDED_BY(m_cs);
    std::optional<HostMessageHeader> m_taken TREVO_GUARDED_BY(m_cs);
};

}  // namespace core
