// Round trip of a posted message between two event loops on two threads (post, handle,
// post back, handle), against the least any such hand-off costs: a bare mutex and condition
// variable ping-pong between two threads. Prints the ratio of the two times at the end.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "bench/Ratio.h"
#include "platform/EventLoop.h"
#include "platform/Thread.h"

using namespace platform;

namespace {

void BM_ConditionVariableRoundTrip(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable wake;
    std::uint64_t request = 0;
    std::uint64_t reply = 0;
    bool stop = false;
    // The echo thread sleeps until a new request arrives or stop is set. It copies the request
    // into reply and wakes the client.
    std::thread echo([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stop || request != reply; });
            if (stop) return;
            reply = request;
            // notify_all is needed because both threads wait on the same condition variable.
            wake.notify_all();
        }
    });
    std::uint64_t sequence = 0;
    for (auto _ : state) {
        std::unique_lock<std::mutex> lock(mutex);
        request = ++sequence;
        wake.notify_all();
        // Waits for this exact sequence number, so a wake meant for the echo thread cannot end the
        // wait early.
        wake.wait(lock, [&] { return reply == sequence; });
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // stop is set under the mutex so the echo thread cannot check it and then miss the wake.
        stop = true;
    }
    wake.notify_all();
    echo.join();
}
BENCHMARK(BM_ConditionVariableRoundTrip)->UseRealTime();

// Posts every message it gets back to the sender's target.
class Echo : public IMessageTarget {
public:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM) override {
        if (msg == WM_CLOSE) {
            // WM_CLOSE quits this thread's loop. Any other message is sent back as WM_USER to
            // replyTo, carrying the same wParam.
            EventLoop::Current()->Quit(0);
        } else {
            (void)PostMessage(replyTo, WM_USER, wParam, 0);
        }
        return 0;
    }
    HWND replyTo = 0;
};

class Sink : public IMessageTarget {
public:
    LRESULT OnMessage(UINT, WPARAM wParam, LPARAM) override {
        // Keeps only the newest wParam, which the pump condition compares with the expected
        // sequence number.
        last = wParam;
        return 0;
    }
    WPARAM last = 0;
};

void BM_EventLoopRoundTrip(benchmark::State& state) {
    EventLoop loop;
    Sink sink;
    const HWND sinkHandle = loop.AddTarget(sink);
    std::mutex mutex;
    std::condition_variable ready;
    HWND echoHandle = 0;
    Thread echoThread("echo");
    if (!echoThread.Start([&] {
            EventLoop echoLoop;
            Echo echo;
            echo.replyTo = sinkHandle;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // The handle is published under the mutex and the waiter checks it for nonzero, so
                // the main thread never posts to the echo target before it exists.
                echoHandle = echoLoop.AddTarget(echo);
            }
            ready.notify_all();
            (void)echoLoop.Run();
            echoLoop.RemoveTarget(echoHandle);
        })) {
        state.SkipWithError("cannot start the echo thread");
        return;
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        ready.wait(lock, [&] { return echoHandle != 0; });
    }
    WPARAM sequence = 0;
    for (auto _ : state) {
        const WPARAM expected = ++sequence;
        (void)PostMessage(echoHandle, WM_USER, expected, 0);
        // Pumps this thread's loop until the sink has seen this round's number; the round trip is
        // the post, the echo's post back and the handling here.
        if (!loop.PumpUntil([&] { return sink.last == expected; }, INFINITE)) {
            state.SkipWithError("the pump ended early");
            break;
        }
    }
    (void)PostMessage(echoHandle, WM_CLOSE, 0, 0);
    (void)echoThread.Join();
    // The sink target is removed only after the echo thread has quit and joined, so no reply can
    // still be posted to it.
    loop.RemoveTarget(sinkHandle);
}
BENCHMARK(BM_EventLoopRoundTrip)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    bench::Initialize(argc, argv);
    bench::RunWithRatios([](const bench::RatioReporter& reporter) {
        const double bare = reporter.Time("BM_ConditionVariableRoundTrip/real_time");
        const double loop = reporter.Time("BM_EventLoopRoundTrip/real_time");
        // Both times must be present, since a failed or skipped run gives no ratio.
        if (bare > 0.0 && loop > 0.0) {
            std::printf("event loop / condition variable round-trip time ratio: %.2f\n",
                        loop / bare);
        }
    });
    return 0;
}
