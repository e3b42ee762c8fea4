// The unit at the far end of a pseudo-terminal: the simulated readout's
// side of the packet protocol (sim/frame_peer.h) takes the program's frames
// off the master and answers each, until the test's cut. At the cut the
// unit goes away - the master is closed, as when the adapter is pulled out
// or the unit's end of the cable is lost - once a chosen frame of the
// program has come whole: before its answer (the program is left waiting)
// or just after it (the program is about to send its next frame).
#pragma once

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "sim/frame_peer.h"
#include "support/pty_pair.h"

namespace orlant::test {

class PtyUnit {
public:
    enum class Cut { Never, BeforeAnswer, AfterAnswer };

    // Answers on `pty` with `files` in store; the cut comes at the program's
    // frame `cutAt` (the first is 1).
    PtyUnit(PtyPair& pty, sim::UnitFiles files, int cutAt = 0, Cut cut = Cut::Never)
        : pty_(pty), peer_(std::move(files)), cutAt_(cutAt), cut_(cut) {
        thread_ = std::thread([this] { run(); });
    }
    ~PtyUnit() { stop(); }
    PtyUnit(const PtyUnit&) = delete;
    PtyUnit& operator=(const PtyUnit&) = delete;

    // Whether the unit has gone (the cut was made).
    bool gone() const { return gone_; }
    // Ends the unit's thread; what the unit stores may be read after it.
    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }
    const sim::FramePeer& peer() const { return peer_; }
    // Whole frames of the program taken so far.
    int frames() const { return frames_; }

private:
    void run() {
        const auto start = std::chrono::steady_clock::now();
        uint8_t buffer[512];
        while (!stopping_) {
            pollfd readable{pty_.master, POLLIN, 0};
            if (poll(&readable, 1, 20) <= 0) continue;
            const ssize_t n = ::read(pty_.master, buffer, sizeof buffer);
            if (n <= 0) continue;
            const auto since = std::chrono::steady_clock::now() - start;
            const uint64_t nowUs = static_cast<uint64_t>(
                std::chrono::duration_cast<std::chrono::microseconds>(since).count());
            // Byte by byte, so that each whole frame is counted on its own.
            for (ssize_t i = 0; i < n; ++i) {
                const std::vector<uint8_t> answer = peer_.onBytes(&buffer[i], 1, nowUs);
                if (answer.empty()) continue;
                const bool cutNow = ++frames_ == cutAt_;
                if (!(cutNow && cut_ == Cut::BeforeAnswer)) writeAll(answer);
                if (cutNow && cut_ != Cut::Never) {
                    goAway();
                    return;
                }
            }
        }
    }
    void writeAll(const std::vector<uint8_t>& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(pty_.master, bytes.data() + done, bytes.size() - done);
            if (put <= 0) return;
            done += static_cast<size_t>(put);
        }
    }
    void goAway() {
        pty_.closeMaster();
        gone_ = true;
    }

    PtyPair& pty_;
    sim::FramePeer peer_;
    const int cutAt_;
    const Cut cut_;
    std::atomic<int> frames_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> gone_{false};
    std::thread thread_;
};

}  // namespace orlant::test
