/*
 * Wraps the clock-free ReadoutModel and its cable ends behind one lock, so threads running on real
 * time can drive it. Each entry point first catches the model and every end's line up to the
 * scaled clock's present, then acts, then bumps a generation counter and wakes any waiter. Only an
 * attached end's line goes through runWorld with the unit; detached ends are run with no unit, so
 * their outgoing bytes reach nobody. awaitLocked sleeps until the earliest due event of the model
 * or any line, or until another call changes something, then catches up and checks again.
 */
#include "sim/sim_readout.h"

#include <utility>

namespace orlant::sim {

SimulatedReadout::SimulatedReadout(Clock& clock, double timeScale, ReadoutSettings settings)
    : time_(clock, timeScale), model_(std::move(settings)), peer_(std::make_shared<FramePeer>()) {
    model_.setFrameResponder(peer_);
    // When unit time runs faster than real time, CTS changes made by the unit's own timers are
    // spaced by MIN_LINE_STATE_REAL_MS of real time converted to unit time: at a scale of 10, each
    // real millisecond becomes 10 000 µs.
    if (time_.scale() > 1) {
        model_.setMinLineHoldUs(
            static_cast<uint64_t>(MIN_LINE_STATE_REAL_MS * 1000.0 * time_.scale()));
    }
}

void SimulatedReadout::catchUpLocked() {
    const uint64_t now = time_.nowUs();
    SimLine* cable = nullptr;
    // With more than one end attached, the last attached one in ends_ is the cable the unit sees;
    // the others still move on in time.
    for (const auto& end : ends_) {
        if (end->attached) {
            cable = &end->line;
        } else {
            end->line.run(now, nullptr);
        }
    }
    runWorld(model_, cable, now);
}

void SimulatedReadout::changedLocked() {
    // Waiters compare this counter with the value they saw before sleeping, so any change made
    // under the lock ends their wait.
    ++generation_;
    changed_.notify_all();
}

std::optional<uint64_t> SimulatedReadout::nextEventLocked() const {
    std::optional<uint64_t> next = model_.nextDueUs();
    for (const auto& end : ends_) {
        const std::optional<uint64_t> t = end->line.nextEventUs();
        if (t && (!next || *t < *next)) next = t;
    }
    return next;
}

bool SimulatedReadout::awaitLocked(std::unique_lock<std::mutex>& hold, const SimPortEnd& end,
                                   const std::function<bool()>& done,
                                   const std::function<std::optional<uint64_t>()>& target) {
    // Ends with done(), close(), or never: a wait for the unit's answer may
    // rightly last for ever (a silent unit), as on a real port.
    for (;;) {
        if (end.closed) return false;
        catchUpLocked();
        if (done()) return true;
        // A caller's own target wins; without one the wait lasts until the earliest model timer or
        // byte crossing, and with neither it sleeps until something changes.
        std::optional<uint64_t> until = target ? target() : std::nullopt;
        if (!until) until = nextEventLocked();
        const uint64_t seen = generation_;
        const std::function<bool()> changed = [this, seen] { return generation_ != seen; };
        if (!until) {
            changed_.wait(hold, changed);
            continue;
        }
        // realUsUntil turns the unit-time target into real microseconds, given MAX_NAP_MS as its
        // bound; on waking, the loop catches up and checks closure and done() again.
        time_.clock().waitForUs(hold, changed_, time_.realUsUntil(*until, uint64_t{MAX_NAP_MS} * 1000),
                                changed);
    }
}

template <typename Act>
void SimulatedReadout::operate(Act act) {
    std::lock_guard hold(lock_);
    // Catching up first makes the operator's action land at the present unit time, after every
    // timer that was due by then has fired.
    catchUpLocked();
    act(model_, model_.nowUs());
    changedLocked();
}

void SimulatedReadout::setPower(bool on) {
    operate([on](ReadoutModel& m, uint64_t now) { m.setPower(on, now); });
}

void SimulatedReadout::powerOnBooted() {
    std::lock_guard hold(lock_);
    catchUpLocked();
    if (!model_.powered()) {
        model_.setPower(true, model_.nowUs());
        // Skipping the clock by bootUs lets the boot complete at once; the second catch-up fires
        // the boot timer, so the unit is already past Booting when this returns.
        time_.skip(model_.settings().bootUs);
        catchUpLocked();
    }
    changedLocked();
}

void SimulatedReadout::togglePower() {
    operate([](ReadoutModel& m, uint64_t now) { m.setPower(!m.powered(), now); });
}

void SimulatedReadout::setHoldC(bool held) {
    operate([held](ReadoutModel& m, uint64_t now) { m.setHoldC(held, now); });
}

void SimulatedReadout::pressKey(char key) {
    operate([key](ReadoutModel& m, uint64_t now) { m.pressKey(key, now); });
}

void SimulatedReadout::pressEnter() {
    operate([](ReadoutModel& m, uint64_t now) { m.pressEnter(now); });
}

void SimulatedReadout::setAutoActs(bool on) {
    operate([on](ReadoutModel& m, uint64_t now) { m.setAutoActs(on, now); });
}

void SimulatedReadout::setFaults(const FaultSettings& faults) {
    operate([&faults](ReadoutModel& m, uint64_t) { m.setFaults(faults); });
}

void SimulatedReadout::setFrameResponder(std::shared_ptr<FrameResponder> responder) {
    // The responder is captured by reference and moved inside, which is sound because operate runs
    // the lambda before returning.
    operate([&responder](ReadoutModel& m, uint64_t) { m.setFrameResponder(std::move(responder)); });
}

void SimulatedReadout::faultNextAnswer(AnswerFault fault, size_t offset) {
    operate([&](ReadoutModel& m, uint64_t) { m.faultNextAnswer(fault, offset); });
}

void SimulatedReadout::setPeerFaults(const PeerFaults& faults) {
    operate([&](ReadoutModel&, uint64_t) { peer_->setFaults(faults); });
}

void SimulatedReadout::complainNext(uint16_t code) {
    operate([&](ReadoutModel&, uint64_t) { peer_->complainNext(code); });
}

bool SimulatedReadout::sendOwn(std::vector<uint8_t> (FramePeer::*make)(const std::string&),
                               const std::string& text, const std::string& what) {
    bool sent = false;
    operate([&](ReadoutModel& m, uint64_t now) {
        // The model calls the builder only when it accepts the send, so a refused send builds
        // nothing and uses no frame number.
        sent = m.sendNow([&] { return ((*peer_).*make)(text); }, now, what + ": " + text);
    });
    return sent;
}

bool SimulatedReadout::sendLog(const std::string& text) {
    return sendOwn(&FramePeer::logFrame, text, "log text sent");
}

bool SimulatedReadout::sendEraseResult(const std::string& text) {
    return sendOwn(&FramePeer::eraseResultFrame, text, "erase result sent");
}

UnitFiles SimulatedReadout::files() {
    std::lock_guard hold(lock_);
    return peer_->files();
}

void SimulatedReadout::setFiles(UnitFiles files) {
    std::lock_guard hold(lock_);
    peer_->setFiles(std::move(files));
}

ReadoutView SimulatedReadout::view() {
    std::lock_guard hold(lock_);
    catchUpLocked();
    ReadoutView v;
    v.state = model_.state();
    v.powered = model_.powered();
    v.holdingC = model_.holdingC();
    v.cts = model_.cts();
    v.autoActs = model_.autoActs();
    v.speed = model_.speed();
    v.display = model_.display();
    v.counts = model_.counts();
    v.erasesDone = model_.erasesDone();
    v.nowUs = model_.nowUs();
    v.faults = model_.settings().faults;
    v.faultsToUnit = model_.faultsToUnit();
    v.faultsFromUnit = model_.faultsFromUnit();
    v.peerFaults = peer_->faults();
    v.nextAnswerFault = model_.nextAnswerFault();
    v.complaintNext = peer_->pendingComplaint();
    const UnitFiles& files = peer_->files();
    // Counts the lines NlecLines makes of the nlec file at the frame payload limit.
    v.nlecLines = NlecLines(files.nlec, FramePeer::PAYLOAD_MAX).size();
    v.settingsBytes = files.settings.size();
    for (const auto& program : files.programs) v.programs.push_back(program.first);
    return v;
}

std::vector<std::string> SimulatedReadout::takeEvents() {
    std::lock_guard hold(lock_);
    // Catching up first adds the events of timers that fell due since the last call.
    catchUpLocked();
    return model_.takeEvents();
}

}  // namespace orlant::sim
