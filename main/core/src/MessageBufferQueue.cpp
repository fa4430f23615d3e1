/*
 * A first-in, first-out queue of message buffers, each holding bytes, a type and an optional
 * header, with m_cs guarding the list and m_taken. Additions copy the data into a new buffer at
 * the tail. Readers either copy the head out (GetHead) or look at it through a pointer
 * (GetHeadBuffer), then remove it. m_taken remembers the header of the last buffer taken. GetHead
 * sets it when removing, and NoteTaken sets it explicitly; PopHead and RemoveHead leave it
 * unchanged.
 */
#include "core/MessageBufferQueue.h"

namespace core {

void CMessageBufferQueue::AddString(const std::string& text, int iType,
                                    const std::optional<HostMessageHeader>& header) {
    AddBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), iType,
             header);
}

void CMessageBufferQueue::AddBytes(std::span<const std::uint8_t> data, int iType,
                                   const std::optional<HostMessageHeader>& header) {
    // The buffer is filled before the lock is taken, so the copy happens outside the critical
    // section.
    auto buffer = std::make_unique<CMessageBuffer>();
    buffer->SetData(data, iType);
    buffer->SetHeader(header);
    platform::Mutex::Guard lock(m_cs);
    m_buffers.push_back(std::move(buffer));
}

void CMessageBufferQueue::GetHead(std::string& out, int& iType, bool bRemove) {
    platform::Mutex::Guard lock(m_cs);
    if (m_buffers.empty()) return;
    const CMessageBuffer& head = *m_buffers.front();
    const auto data = head.Data();
    // The bytes are appended to out rather than replacing it. On an empty queue, out and iType are
    // left untouched.
    out.append(data.begin(), data.end());
    iType = head.Type();
    if (!bRemove) return;
    m_taken = head.Header();
    m_buffers.pop_front();
}

void CMessageBufferQueue::NoteTaken(const CMessageBuffer& buffer) {
    platform::Mutex::Guard lock(m_cs);
    m_taken = buffer.Header();
}

std::optional<HostMessageHeader> CMessageBufferQueue::TakenHeader() const {
    platform::Mutex::Guard lock(m_cs);
    return m_taken;
}

CMessageBuffer* CMessageBufferQueue::GetHeadBuffer() {
    platform::Mutex::Guard lock(m_cs);
    // The pointer stays valid only while the buffer remains queued. The lock is released on
    // return, so a removal from another thread destroys the buffer or hands it over.
    return m_buffers.empty() ? nullptr : m_buffers.front().get();
}

void CMessageBufferQueue::RemoveHead() {
    static_cast<void>(PopHead());
}

std::unique_ptr<CMessageBuffer> CMessageBufferQueue::PopHead() {
    platform::Mutex::Guard lock(m_cs);
    if (m_buffers.empty()) return nullptr;
    std::unique_ptr<CMessageBuffer> head = std::move(m_buffers.front());
    m_buffers.pop_front();
    return head;
}

bool CMessageBufferQueue::IsEmpty() const {
    platform::Mutex::Guard lock(m_cs);
    return m_buffers.empty();
}

}  // namespace core
