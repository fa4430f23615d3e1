/*
 * Implements the client: a table of handle entries, a single connection to the manager and a
 * client thread for completions. Synchronous requests go through Exchange, which arms the one
 * waiting slot under m_replyLock, sends the query and waits on m_replied; OnReply fills that slot
 * only when sequence, request and handle all match. Submitted jobs are kept in their entry's
 * pending set, keyed by pointer, and OnReply takes them out and posts Complete to the thread.
 * Public calls hold m_global; OnReply takes m_replyLock before m_table, and m_table is taken
 * before an entry's pendingLock. Finish stores each result as the last error.
 */
#include "KdClient.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "ManagerStart.h"
#include "kdapi/ReplyDecode.h"
#include "platform/MachineRoot.h"
#include "platform/Process.h"
#include "platform/Wait.h"

namespace kdapi {

namespace {

// Writes the low 32 bits most significant byte first, so 9 becomes 00 00 00 09.
void PutBe32(std::vector<std::uint8_t>& out, std::size_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutText(std::vector<std::uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// Sets the last error, customer bit included, on success too; only kSuccess yields true.
bool Finish(std::uint32_t code) {
    platform::SetLastError(code | KD_CUSTOMER_BIT);
    return code == kSuccess;
}

std::string_view Text(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// Requests in this range, other than -13, are answered through Exchange's waiting slot; any other
// code is matched to a submitted job.
bool IsSynchronous(std::int32_t request) {
    return request <= kOpen && request >= kShareDevice && request != -13;
}

}  // namespace

// The word 5 is where the text starts: four bytes of word plus one zero byte. For "ab" the payload
// is 00 00 00 05 00 61 62 00.
std::vector<std::uint8_t> OneTextPayload(std::string_view text) {
    std::vector<std::uint8_t> payload;
    PutBe32(payload, 5);
    payload.push_back(0);
    PutText(payload, text);
    return payload;
}

// The first text starts at 9, after the word pair and the zero byte; the second starts after the
// first and its NUL. For first "ab" that is 9 + 2 + 1 = 12.
std::vector<std::uint8_t> TwoTextPayload(std::string_view first, std::string_view second) {
    std::vector<std::uint8_t> payload;
    PutBe32(payload, 9);
    PutBe32(payload, first.size() + 10);
    payload.push_back(0);
    PutText(payload, first);
    PutText(payload, second);
    return payload;
}

KdClient::KdClient()
    : m_transport(std::make_unique<kdm32nt::TcpTransport>(*this, kdm32nt::ManagerAddress)) {}

// The thread is stopped before the transport goes, so no completion runs after it; a later Post
// finds the thread stopped and drops the job.
KdClient::~KdClient() {
    m_thread.Stop();
    m_transport.reset();
}

// A nonzero started is the pid of a manager this call started, handed over so its end is
// collected. The hook is read atomically and runs after the standard-error message.
bool KdClient::StartManager() {
    platform::DWORD started = 0;
    if (EnsureManager(started)) {
        if (started != 0) m_thread.ReapWhenEnded(started);
        return true;
    }
    const char* text = "Unable to Locate and Start KDMan!";
    const char* caption = "KDAPI Error";
    std::fprintf(stderr, "%s: %s\n", caption, text);
    if (const KDNOTIFYHOOK hook = m_notify.load()) hook(text, caption);
    return false;
}

// Handles are 1-based: handle h uses m_entries[h - 1], 0 and anything above KD_MAX_HANDLES are
// rejected, and state 0 marks a free slot. Callers hold m_table.
KdClient::Entry* KdClient::Find(std::uint32_t handle) {
    if (handle == 0 || handle > KD_MAX_HANDLES) return nullptr;
    Entry& entry = m_entries[handle - 1];
    return entry.state == 0 ? nullptr : &entry;
}

// Takes the lowest free slot below m_highWater, or else grows m_highWater by one. For example,
// with slots 0 and 2 used and m_highWater 3, index 1 is taken and handle 2 is returned. The result
// is 0 once all KD_MAX_HANDLES slots are used.
std::uint32_t KdClient::Reserve(const char* name) {
    kdcomm::Guard table(m_table);
    std::uint32_t index = 0;
    while (index < m_highWater && m_entries[index].state != 0) ++index;
    if (index == KD_MAX_HANDLES) return 0;
    if (index == m_highWater) ++m_highWater;
    Entry& entry = m_entries[index];
    entry.state = 2;
    std::fill(std::begin(entry.words), std::end(entry.words), 0);
    entry.name = Text(name);
    entry.hasTransport = true;  // the process's one connection serves every handle
    return index + 1;
}

// Afterwards m_highWater drops past any free slots at the top: with m_highWater 3 and slots 1 and
// 2 free, it ends at 1.
void KdClient::Release(std::uint32_t handle) {
    kdcomm::Guard table(m_table);
    Entry* entry = Find(handle);
    if (entry == nullptr) return;
    entry->state = 0;
    entry->name.clear();
    entry->hasTransport = false;
    {
        // Pending jobs are dropped without being completed.
        platform::Mutex::Guard lock(entry->pendingLock);
        entry->pending.clear();
    }
    while (m_highWater > 0 && m_entries[m_highWater - 1].state == 0) --m_highWater;
}

// Callers hold m_global, so the single m_waiting slot serves one exchange at a time. Returns the
// manager's status or a client code; replied tells whether a reply came. The entry's words and
// name are copied under m_table, and the lock is released before sending.
std::uint32_t KdClient::Exchange(std::uint32_t handle, Request request, std::uint32_t flags,
                                 std::vector<std::uint8_t> payload, std::uint32_t timeoutMs,
                                 Outcome& out, bool& replied) {
    replied = false;
    kdm32nt::Query query;
    {
        kdcomm::Guard table(m_table);
        const Entry* entry = Find(handle);
        if (entry == nullptr) return kNoEntry;
        if (!entry->hasTransport) return kNoTransport;
        std::copy(std::begin(entry->words), std::end(entry->words), query.words);
        query.deviceName = entry->name;
    }
    query.sequence = m_nextSequence++;
    query.handle = handle;
    query.requestCode = request;
    query.flags = flags;
    query.payload = std::move(payload);
    {
        platform::Mutex::Guard lock(m_replyLock);
        // The slot is armed and the event reset before sending, so a reply that comes before the
        // wait still finds the slot, and its Set is not lost.
        m_waiting = Waiting{true, false, handle, request, query.sequence, {}};
        m_replied.Reset();
    }
    const bool sent = m_transport->SendQuery(query);
    const platform::DWORD woke =
        sent ? platform::WaitForSingleObject(m_replied, timeoutMs) : platform::WAIT_FAILED;
    platform::Mutex::Guard lock(m_replyLock);
    // Cleared under the lock OnReply uses, so a reply arriving after a time-out finds the slot
    // inactive.
    const Waiting waited = std::exchange(m_waiting, Waiting{});  // a late reply finds nothing
    if (!sent) return kNotSent;
    // The code checks done rather than woke, so a reply that came between the time-out and taking
    // the lock still counts.
    if (!waited.done) return woke == platform::WAIT_TIMEOUT ? kTimedOut : kWaitFailed;
    replied = true;
    out = waited.outcome;
    return out.status;
}

// On any failure, including a nonzero status from the manager, the reserved handle is freed again
// and 0 is returned.
std::uint32_t KdClient::OpenWith(const char* name, std::uint32_t flags, std::uint32_t timeoutMs,
                                 std::uint32_t& code) {
    const std::uint32_t handle = Reserve(name);
    if (handle == 0) {
        code = kNoEntry;
        return 0;
    }
    Outcome out;
    bool replied = false;
    code = Exchange(handle, kOpen, flags, {}, timeoutMs, out, replied);
    if (code == kSuccess) return handle;
    Release(handle);
    return 0;
}

// The handle is released whatever the outcome, even on a time-out, and a closed management handle
// is forgotten.
std::uint32_t KdClient::CloseWith(std::uint32_t handle, std::uint32_t flags,
                                  std::uint32_t timeoutMs, bool& replied) {
    Outcome out;
    const std::uint32_t code = Exchange(handle, kClose, flags, {}, timeoutMs, out, replied);
    Release(handle);
    if (handle == m_management) m_management = 0;
    return code;
}

// The management handle is opened on first need and reused; the manager is checked on every call.
std::uint32_t KdClient::Manage(Request request, std::uint32_t flags,
                               std::vector<std::uint8_t> payload, Outcome& out) {
    if (!StartManager()) return kNoManagement;
    if (m_management == 0) {
        std::uint32_t code = 0;
        m_management = OpenWith(kManagementName, kManagementFlags, kDefaultTimeoutMs, code);
        if (m_management == 0) return kNoManagement;
    }
    bool replied = false;
    const std::uint32_t code =
        Exchange(m_management, request, flags, std::move(payload), kDefaultTimeoutMs, out, replied);
    if (code == kNotSent) {
        // The next request opens the management handle again.
        Release(m_management);
        m_management = 0;
    }
    return code;
}

// Only whether a management handle exists decides the result; the code from OpenWith is not
// reported.
bool KdClient::Initialize() {
    kdcomm::Guard global(m_global);
    if (!StartManager()) return Finish(kNoManagement);
    std::uint32_t code = kSuccess;
    if (m_management == 0)
        m_management = OpenWith(kManagementName, kManagementFlags, kDefaultTimeoutMs, code);
    return Finish(m_management != 0 ? kSuccess : kNoManagement);
}

// With no management handle open, Exit succeeds without contacting the manager.
void KdClient::Exit() {
    kdcomm::Guard global(m_global);
    if (!StartManager()) {
        Finish(kNoManagement);
        return;
    }
    if (m_management == 0) {
        Finish(kSuccess);
        return;
    }
    bool replied = false;
    Finish(CloseWith(m_management, kManagementFlags, kDefaultTimeoutMs, replied));
}

std::uint32_t KdClient::Open(const char* name, std::uint32_t timeoutMs) {
    kdcomm::Guard global(m_global);
    if (!StartManager()) return Finish(kNoManagement), 0;
    std::uint32_t code = kSuccess;
    const std::uint32_t handle = OpenWith(name, 0, timeoutMs, code);
    Finish(code);
    return handle;
}

bool KdClient::Close(std::uint32_t handle, std::uint32_t timeoutMs) {
    kdcomm::Guard global(m_global);
    if (!StartManager()) return Finish(kNoManagement);
    bool replied = false;
    const std::uint32_t code = CloseWith(handle, 0, timeoutMs, replied);
    Finish(code);
    // Returns whether a reply came, not its status; the status stays in the last error.
    return replied;
}

// Called under m_global. The job goes into the pending set before sending, so a reply that comes
// quickly finds it. The payload is copied into the query, so the reply may later overwrite
// job->data.
std::uint32_t KdClient::SendJob(KDJOB* job) {
    if (!StartManager()) return kNoManagement;
    kdm32nt::Query query;
    {
        kdcomm::Guard table(m_table);
        Entry* entry = Find(job->handle);
        if (job->handle == 0 || job->handle > KD_MAX_HANDLES) return kNoEntry;
        if (entry == nullptr) return kNotOpen;
        if (!entry->hasTransport) return kNoTransport;
        platform::Mutex::Guard lock(entry->pendingLock);
        entry->pending.insert(job);
        std::copy(std::begin(entry->words), std::end(entry->words), query.words);
        query.deviceName = entry->name;
    }
    query.sequence = m_nextSequence++;
    query.handle = job->handle;
    query.requestCode = job->requestCode;
    query.flags = job->flags;
    query.submitId = reinterpret_cast<std::uintptr_t>(job);
    if (job->data != nullptr && job->length != 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(job->data);
        query.payload.assign(bytes, bytes + job->length);
    }
    // On a failed send the job is withdrawn so no late reply completes it; CancelSubmit's success
    // code is overwritten by Submit's Finish.
    if (m_transport->SendQuery(query)) return kSuccess;
    (void)CancelSubmit(job->handle, job);
    return kNotSent;
}

void KdClient::Submit(KDJOB* job) {
    if (job == nullptr) return;
    std::uint32_t code = kSuccess;
    {
        kdcomm::Guard global(m_global);
        // Set before sending, because once the query is out a reply may complete the job on the
        // client thread.
        job->state = 1;
        code = SendJob(job);
    }
    if (code == kSuccess) {
        Finish(kSuccess);
        return;
    }
    // The routine runs on the caller's thread with no lock of the client held.
    job->state = 2;
    if (job->completion != nullptr) job->completion(job);
    Finish(code);
}

// Returns whether the job was still pending, with success as the last error even for an unknown
// handle. A removed job never completes; one OnReply has already taken still completes.
bool KdClient::CancelSubmit(std::uint32_t handle, KDJOB* job) {
    kdcomm::Guard global(m_global);
    bool removed = false;
    {
        kdcomm::Guard table(m_table);
        if (Entry* entry = Find(handle)) {
            platform::Mutex::Guard lock(entry->pendingLock);
            removed = entry->pending.erase(job) != 0;
        }
    }
    Finish(kSuccess);
    return removed;
}

// A null buffer gives an empty target, so only length and count are filled; an undecodable reply
// leaves all outputs untouched.
std::uint32_t KdClient::Table(const Outcome& out, std::size_t values, void* buffer,
                              std::uint32_t capacity, std::uint32_t* length, std::uint32_t* count) {
    std::span<std::uint8_t> target;
    if (buffer != nullptr) target = {static_cast<std::uint8_t*>(buffer), capacity};
    const auto result = LayOutTable(out.data, out.count, values, target);
    if (!result) return kBadReply;
    if (length != nullptr) *length = result->fullLength;
    if (count != nullptr) *count = result->complete;
    return kSuccess;
}

bool KdClient::EnumDevices(std::uint32_t flags, void* buffer, std::uint32_t capacity,
                           std::uint32_t* length, std::uint32_t* count) {
    kdcomm::Guard global(m_global);
    if ((flags & kEnumerateFlags) == 0) {
        Finish(kSuccess);
        // The result is false, yet the last error holds success.
        return false;  // nothing asked
    }
    Outcome out;
    std::uint32_t code = Manage(kEnumerate, flags, {}, out);
    if (code == kSuccess) code = Table(out, 3, buffer, capacity, length, count);
    return Finish(code);
}

bool KdClient::GetRegistryPath(void* buffer, std::uint32_t capacity, std::uint32_t* length,
                               std::uint32_t* count) {
    kdcomm::Guard global(m_global);
    Outcome out;
    std::uint32_t code = Manage(kRegistryPath, 0, {}, out);
    if (code == kSuccess) code = Table(out, 0, buffer, capacity, length, count);
    return Finish(code);
}

bool KdClient::AddDevice(const char* name, const char* text) {
    kdcomm::Guard global(m_global);
    Outcome out;
    const std::uint32_t code = Manage(kAddDevice, 1, TwoTextPayload(Text(name), Text(text)), out);
    // Tells a view of the manager, if one listens, that the device list changed.
    (void)platform::SignalFifo(platform::RunDir() / kViewUpdateName);
    return Finish(code);
}

bool KdClient::NameRequest(Request request, std::uint32_t flags, const char* name) {
    kdcomm::Guard global(m_global);
    Outcome out;
    return Finish(Manage(request, flags, OneTextPayload(Text(name)), out));
}

bool KdClient::PlainRequest(Request request) {
    kdcomm::Guard global(m_global);
    Outcome out;
    return Finish(Manage(request, 0, {}, out));
}

bool KdClient::GetItem(char* first, std::uint32_t firstCapacity, char* second,
                       std::uint32_t secondCapacity, char* third, std::uint32_t thirdCapacity,
                       std::uint32_t* value, char* nameAndFourth, std::uint32_t fourthCapacity) {
    kdcomm::Guard global(m_global);
    std::string_view name;
    // The name is read up to fourthCapacity bytes without needing a NUL; the same buffer then
    // receives the fourth text.
    if (nameAndFourth != nullptr) name = {nameAndFourth, ::strnlen(nameAndFourth, fourthCapacity)};
    Outcome out;
    std::uint32_t code = Manage(kGetItem, 1, OneTextPayload(name), out);
    if (code == kSuccess) {
        // The outputs are written only when the whole reply decodes.
        const auto item = DecodeItem(out.data);
        if (!item) {
            code = kBadReply;
        } else {
            CopyText(item->texts[0], first, firstCapacity);
            CopyText(item->texts[1], second, secondCapacity);
            CopyText(item->texts[2], third, thirdCapacity);
            CopyText(item->texts[3], nameAndFourth, fourthCapacity);
            if (value != nullptr) *value = item->value;
        }
    }
    return Finish(code);
}

// An open's reply copies its words into the entry, so later queries on that handle carry them.
void KdClient::OnReply(const kdm32nt::Reply& reply) {
    if (IsSynchronous(reply.requestCode)) {
        platform::Mutex::Guard lock(m_replyLock);
        // Only the reply to the request that is waiting now; a late one is dropped.
        if (!m_waiting.active || m_waiting.sequence != reply.sequence ||
            m_waiting.request != reply.requestCode || m_waiting.handle != reply.handle)
            return;
        if (reply.requestCode == kOpen) {
            kdcomm::Guard table(m_table);
            if (Entry* entry = Find(reply.handle))
                std::copy(std::begin(reply.words), std::end(reply.words), entry->words);
        }
        Outcome& out = m_waiting.outcome;
        out.status = reply.status;
        out.count = reply.count;
        out.data = reply.data;
        // Forces a NUL into the last byte, overwriting it, so texts decoded later end within the
        // data.
        if (!out.data.empty()) out.data.back() = 0;
        m_waiting.done = true;
        m_waiting.active = false;
        m_replied.Set();
        return;
    }

    KDJOB* job = nullptr;
    {
        kdcomm::Guard table(m_table);
        Entry* entry = Find(reply.handle);
        if (entry == nullptr) return;
        platform::Mutex::Guard lock(entry->pendingLock);
        // The identifier is only looked up, never followed unless it is one of ours.
        const auto it = entry->pending.find(
            reinterpret_cast<KDJOB*>(static_cast<std::uintptr_t>(reply.submitId)));
        if (it == entry->pending.end()) return;  // cancelled, or never submitted here
        job = *it;
        entry->pending.erase(it);
    }
    // Handed to the client's thread: a routine that calls the client and waits for a reply
    // must not hold up the thread that reads the replies. Once the client is taken down the
    // job is dropped, as a closed handle's jobs are.
    (void)m_thread.Post([job, reply] { Complete(job, reply); });
}

// Runs on the client thread. At most job->length bytes are copied and length becomes the count
// copied: with 100 asked and 40 received, 40 bytes are copied and length is 40. The state is set
// just before the routine runs.
void KdClient::Complete(KDJOB* job, const kdm32nt::Reply& reply) {
    job->requestCode = reply.requestCode;
    job->flags = reply.value;
    if (job->length != 0 && job->data != nullptr) {
        const std::size_t n = std::min<std::size_t>(job->length, reply.data.size());
        std::memcpy(job->data, reply.data.data(), n);
        job->length = static_cast<std::uint32_t>(n);
    } else {
        job->length = 0;
    }
    job->state = reply.status;
    if (job->completion != nullptr) job->completion(job);
}

}  // namespace kdapi
