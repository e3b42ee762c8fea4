// One simulated readout shared by everyone who reaches it: the serial
// devices of SimSerialPorts, the "Simulated readout" window and tests.
//
// Principles of operation:
// - The unit's time is the given Clock's time since construction, times
//   `timeScale` (1 = real time; tests use 1000, so the 50 s erase takes
//   50 ms). Nothing runs in the background: every call first moves the unit
//   and its cable to the current time (catch-up), so whoever asks sees what
//   has happened by then.
// - Whoever has to wait for the line (a full transmit buffer, a drain, a
//   wait for received bytes) naps through Clock::waitFor() until the next
//   thing on the line is due, at most MAX_NAP_MS at a time, and is woken
//   early by anything that changes the picture (a write, wake(), close(), a
//   key pressed on the unit). With nothing due it sleeps on the condition
//   variable alone, so nothing spins. With a manual clock the naps move the
//   clock, so a test's waits cost no real time.
// - One mutex guards the unit and every cable end.
// - The unit answers the packet protocol with a FramePeer of its own (its
//   NLEC table, settings and programs start as DefaultUnitFiles()), unless
//   setFrameResponder() puts another in its place.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/frame_peer.h"
#include "sim/readout_model.h"
#include "sim/sim_line.h"
#include "sim/unit_time.h"

namespace orlant::sim {

// The unit as its window and tests see it at one moment.
struct ReadoutView {
    UnitState state = UnitState::Off;
    bool powered = false;
    bool holdingC = false;
    bool cts = false;
    bool autoActs = false;
    uint32_t speed = 0;  // chosen in the menu, 0 for none
    std::vector<std::string> display;
    DownloadCounts counts;
    uint64_t erasesDone = 0;
    uint64_t nowUs = 0;  // the unit's time
    FaultSettings faults;
    // What the line faults lost or altered so far, each way.
    FaultCounts faultsToUnit;
    FaultCounts faultsFromUnit;
    PeerFaults peerFaults;
    // The faults waiting for the next answer, or the next frame.
    AnswerFault nextAnswerFault = AnswerFault::None;
    uint16_t complaintNext = 0;
    // What the unit stores, in brief.
    size_t nlecLines = 0;
    size_t settingsBytes = 0;
    std::vector<std::string> programs;
};

// The PC's end of one cable, held by an open SimSerialDevice.
struct SimPortEnd {
    int number = 0;
    bool attached = false;  // this cable reaches the unit
    bool closed = false;
    bool woken = false;
    SimLine line;
};

class SimulatedReadout {
public:
    static constexpr uint32_t MAX_NAP_MS = 20;
    // The program reads CTS once per 100 ms tick, so a state of the line
    // shorter than a tick can fall between two readings: sped up 100 times,
    // the 5 s a finished unit shows its count before it restarts would drop
    // CTS for 50 ms, and the guide would never see the download end. Run
    // faster than real time, the unit keeps CTS in each state at least this
    // long in real time (three ticks), whatever the scale; at real time or
    // slower its own timings stand.
    static constexpr uint32_t MIN_LINE_STATE_REAL_MS = 300;

    // `timeScale` > 0: how many times faster than real time the unit and its
    // line run.
    SimulatedReadout(Clock& clock, double timeScale = 1.0, ReadoutSettings settings = {});

    SimulatedReadout(const SimulatedReadout&) = delete;
    SimulatedReadout& operator=(const SimulatedReadout&) = delete;

    // The operator at the unit.
    void setPower(bool on);
    // Switched on before the program started: in normal operation at once,
    // answering frames, without waiting out its boot.
    void powerOnBooted();
    void togglePower();
    void setHoldC(bool held);
    void pressKey(char key);  // '1' picks 115 200, '2' picks 57 600
    void pressEnter();
    void setAutoActs(bool on);

    void setFaults(const FaultSettings& faults);
    void setFrameResponder(std::shared_ptr<FrameResponder> responder);

    // Faults on demand (see ReadoutModel::faultNextAnswer, PeerFaults and
    // FramePeer::complainNext).
    void faultNextAnswer(AnswerFault fault, size_t offset = LAST_BYTE);
    void setPeerFaults(const PeerFaults& faults);
    void complainNext(uint16_t code);
    // Frames of the unit's own accord, sent now: a log text, the result of
    // a flash erase ("0" when it succeeded, else the reason). False, and
    // nothing sent, when the unit is not in normal operation.
    bool sendLog(const std::string& text);
    bool sendEraseResult(const std::string& text);
    // What the unit keeps in its storage.
    UnitFiles files();
    void setFiles(UnitFiles files);

    ReadoutView view();
    std::vector<std::string> takeEvents();
    double timeScale() const { return time_.scale(); }

private:
    friend class SimSerialDevice;
    friend class SimSerialPorts;

    // The unit's time now; call with the lock held.
    uint64_t nowLocked() { return time_.nowUs(); }
    void catchUpLocked();
    // Tells every waiter that something changed.
    void changedLocked();
    // Lets the unit's time pass until `done()` holds or `end` is closed;
    // naps aim at `target()` (the time the caller's wait can next end), or at
    // the next event on any line when it gives none. Returns done().
    bool awaitLocked(std::unique_lock<std::mutex>& hold, const SimPortEnd& end,
                     const std::function<bool()>& done,
                     const std::function<std::optional<uint64_t>()>& target);
    std::optional<uint64_t> nextEventLocked() const;
    template <typename Act>
    void operate(Act act);
    // Builds a frame of the unit's own accord with `make` and sends it.
    bool sendOwn(std::vector<uint8_t> (FramePeer::*make)(const std::string&),
                 const std::string& text, const std::string& what);

    std::mutex lock_;
    std::condition_variable changed_;
    uint64_t generation_ = 0;  // bumped by changedLocked()
    UnitTime time_;
    ReadoutModel model_;
    std::shared_ptr<FramePeer> peer_;
    std::vector<std::shared_ptr<SimPortEnd>> ends_;  // the open ports
};

}  // namespace orlant::sim
