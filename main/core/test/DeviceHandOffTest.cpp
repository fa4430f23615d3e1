#include "core/DeviceHandOff.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "support/FakeClockScope.h"

namespace {

using core::CDeviceHandOff;
using core::eDeviceThread;

constexpr int kProducers = 6;
constexpr int kPerProducer = 400;
constexpr int kMessages = kProducers * kPerProducer;

std::uint32_t IdOf(std::span<const std::uint8_t> data) {
    std::uint32_t id = 0;
    if (data.size() == sizeof id) std::memcpy(&id, data.data(), sizeof id);
    return id;
}

// Many producers queue numbered messages while a send thread writes, fails (keeps the
// buffer), drops, pauses, sleeps and stops at random, and another thread flushes: every
// message ends exactly once, written, dropped, flushed or left queued.
TEST(DeviceHandOffTest, EveryMessageEndsOnce) {
    CDeviceHandOff handOff;
    handOff.SetRunning(eDeviceThread::Send, true);
    std::vector<std::atomic<int>> ends(kMessages);
    std::atomic<int> written{0};
    auto end = [&](std::uint32_t id) {
        ASSERT_LT(id, static_cast<std::uint32_t>(kMessages));
        ++ends[id];
    };

    std::thread sender([&] {
        std::mt19937 rng(7);
        for (int round = 0; round < 100000 && handOff.IsRunning(eDeviceThread::Send); ++round) {
            const unsigned r = rng() % 1000;
            if (r == 0) {
                handOff.Stop();
                break;
            }
            if (r < 20) {
                handOff.WaitForWork(0);
                continue;
            }
            core::CMessageBuffer* head = handOff.Take();
            if (!head || r < 40) {
                if (head) handOff.Keep();
                handOff.Sleep(eDeviceThread::Send, [] {});
                handOff.WaitWhileAsleep(eDeviceThread::Send, true);
                static_cast<void>(handOff.Wake(eDeviceThread::Send, false, [] {}));
                continue;
            }
            const std::uint32_t id = IdOf(head->Data());
            switch (rng() % 10) {
                case 0:
                case 1:
                    handOff.Keep();  // a failed write: the same buffer comes again
                    break;
                case 2:
                    end(id);
                    static_cast<void>(handOff.Drop());
                    break;
                default:
                    end(id);
                    ++written;
                    handOff.MarkWritten();
                    break;
            }
        }
    });
    std::thread flusher([&] {
        for (int i = 0; i < 100000 && !handOff.Stopped(); ++i) {
            auto outcome = handOff.Flush(platform::INFINITE, 0);
            if (outcome.pDropped) end(IdOf(outcome.pDropped->Data()));
        }
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                const std::uint32_t id = static_cast<std::uint32_t>(p * kPerProducer + i);
                std::array<std::uint8_t, sizeof id> bytes{};
                std::memcpy(bytes.data(), &id, sizeof id);
                handOff.Queue(bytes, 1, std::nullopt, true);
                static_cast<void>(handOff.Wake(eDeviceThread::Send, true, [] {}));
            }
        });
    }
    for (std::thread& producer : producers) producer.join();
    handOff.Stop();
    sender.join();
    flusher.join();

    for (int i = 0; i < kMessages && !handOff.IsEmpty(); ++i) {
        std::string text;
        int iType = 0;
        handOff.GetHead(text, iType, true);
        end(IdOf(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
    }
    EXPECT_TRUE(handOff.IsEmpty());
    EXPECT_GT(written.load(), 0);
    for (int id = 0; id < kMessages; ++id) ASSERT_EQ(ends[id].load(), 1) << "message " << id;
}

// The pause between rounds ends when a message is queued, without its time passing; a
// flush waits for the buffer in flight to be let go and never drops it.
TEST(DeviceHandOffTest, WaitsEndOnWork) {
    support::FakeClockScope clock;
    CDeviceHandOff handOff;
    std::thread pause([&] { handOff.WaitForWork(10); });
    ASSERT_TRUE(clock.WaitForTimedWaiters(1));
    handOff.AddString("one", 1);
    pause.join();

    std::string text;
    int iType = 0;
    handOff.GetHead(text, iType, true);
    EXPECT_EQ(text, "one");

    for (const char* queued : {"two", "thr", "for"})
        handOff.Queue(std::span(reinterpret_cast<const std::uint8_t*>(queued), 3), 1, std::nullopt,
                      true);
    ASSERT_NE(handOff.Take(), nullptr);
    CDeviceHandOff::CFlushOutcome outcome;
    std::thread flush([&] { outcome = handOff.Flush(3000, 0); });
    ASSERT_TRUE(clock.WaitForTimedWaiters(1));
    handOff.MarkWritten();
    flush.join();
    ASSERT_TRUE(outcome.bReleased);
    ASSERT_NE(outcome.pDropped, nullptr);
    const auto dropped = outcome.pDropped->Data();
    EXPECT_EQ(std::string(dropped.begin(), dropped.end()), "thr");
    EXPECT_FALSE(handOff.Released());

    // A buffer kept after a failed write and taken again stays through a flush.
    ASSERT_NE(handOff.Take(), nullptr);
    handOff.Keep();
    ASSERT_NE(handOff.Take(), nullptr);
    outcome = handOff.Flush(0, 0);
    EXPECT_TRUE(outcome.bReleased);
    EXPECT_EQ(outcome.pDropped, nullptr);
    text.clear();
    handOff.GetHead(text, iType, false);
    EXPECT_EQ(text, "for");
}

// A flush waiting without a limit for a buffer the send thread never lets go gives up once
// the device stops (whether the stop comes before or during its wait), released or not.
TEST(DeviceHandOffTest, AFlushOfAStoppedDeviceGivesUpAtOnce) {
    CDeviceHandOff handOff;
    handOff.AddString("one", 1);
    ASSERT_NE(handOff.Take(), nullptr);
    ASSERT_FALSE(handOff.Released());
    auto flush =
        std::async(std::launch::async, [&] { return handOff.Flush(platform::INFINITE, 0); });
    handOff.Stop();
    const bool bEnded = flush.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
    if (!bEnded) handOff.Keep();  // a flush that did not give up ends with the release
    ASSERT_TRUE(bEnded) << "the flush went on waiting on a stopped device";
    const CDeviceHandOff::CFlushOutcome outcome = flush.get();
    EXPECT_FALSE(outcome.bReleased);
    EXPECT_EQ(outcome.pDropped, nullptr);
}

}  // namespace
