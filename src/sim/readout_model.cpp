/*
 * Simulates the unit's serial side over time. Power, the "C" key and ENTER move it between Off,
 * Booting, Normal, Menu, Receiving, Erasing and Finished. Pending deadlines (boot end, erase end,
 * idle after the last received byte, automatic action) fire in advance(), which every public call
 * runs first so that events happen in time order. Received bytes pass through the onWire faults
 * and mismatch_, then takeIn routes them: in Normal to the frame responder, in the menu to the
 * erase pair or a download that counts_ tallies. Bytes sent back go through answer() and
 * sendByte() into outbox_, which takeOutput() releases once they are ready.
 */
#include "sim/readout_model.h"

#include <algorithm>
#include <utility>

namespace orlant::sim {

namespace {
// This two-byte sequence, received in the menu before a speed is chosen, starts an erase; the same
// pair is sent back when the erase ends.
constexpr uint8_t ERASE_FIRST = 0x07;
constexpr uint8_t ERASE_SECOND = 0x06;
constexpr uint8_t CORRUPT_MASK = 0x5A;  // any non-zero mask changes the byte
// Bounds the event queue; note() drops the oldest event beyond it.
constexpr size_t MAX_EVENTS = 256;
// Timers that fire in one advance() are few (boot, auto action, finish); the
// bound only stops a mis-set timer from looping.
constexpr int MAX_TIMERS_PER_ADVANCE = 64;

// Counts start at 1, so an every of 3 hits bytes 3, 6 and 9; an every of 0 switches the fault off.
bool isNth(uint64_t count, uint32_t every) { return every != 0 && count % every == 0; }

// SplitMix64: small, fast and the same everywhere, so a seed repeats a run.
uint64_t nextRandom(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// CTS in `state`, before any fault.
bool ctsIn(UnitState state) {
    return state == UnitState::Normal || state == UnitState::Menu || state == UnitState::Receiving;
}
}  // namespace

// Folds each byte into hash. Passing a previous result back in continues a running hash across
// calls, as takeIn does one byte at a time.
uint64_t hashBytes(const uint8_t* bytes, size_t n, uint64_t hash) {
    for (size_t i = 0; i < n; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

// The fault streams are seeded before anything can draw from them.
ReadoutModel::ReadoutModel(ReadoutSettings settings) : settings_(std::move(settings)) {
    seedFaults();
    scheduleAuto(0);
}

void ReadoutModel::setFaults(const FaultSettings& faults) {
    // Changing only other fault settings leaves the random streams where they are; only a new seed
    // restarts them.
    const bool reseed = faults.seed != settings_.faults.seed;
    settings_.faults = faults;
    if (reseed) seedFaults();
}

void ReadoutModel::seedFaults() {
    // Each direction draws from a start of its own.
    randomIn_ = settings_.faults.seed;
    // The XOR gives the two directions different starting states from the same seed.
    randomOut_ = settings_.faults.seed ^ 0xA5A5A5A5A5A5A5A5ull;
}

bool ReadoutModel::onWire(uint8_t& byte, uint64_t count, const ByteFault& fault,
                          uint64_t& random, FaultCounts& counts) {
    // The every-Nth faults come first, and a drop wins over a corruption of the same byte.
    bool drop = isNth(count, fault.dropEvery);
    bool corrupt = !drop && isNth(count, fault.corruptEvery);
    uint8_t mask = CORRUPT_MASK;
    if (fault.dropPerMillion != 0 || fault.corruptPerMillion != 0) {
        // One draw for every byte, faulted or not, so the faults a seed
        // gives do not depend on the every-Nth ones.
        const uint64_t r = nextRandom(random);
        // The draw in 0..999999 falls into bands. With dropPerMillion 1000 and corruptPerMillion
        // 2000, a draw of 500 drops the byte, 2500 corrupts it and 3500 leaves it alone. A byte
        // already dropped by every-Nth still draws but cannot be corrupted.
        const uint64_t draw = (r & 0xFFFFFFFFu) % 1'000'000;
        if (draw < fault.dropPerMillion) {
            drop = true;
        } else if (!drop && draw - fault.dropPerMillion < fault.corruptPerMillion) {
            corrupt = true;
            // The high 32 bits of the same draw pick the mask, from 1 to 255.
            mask = static_cast<uint8_t>(1 + (r >> 32) % 255);  // never 0: the byte changes
        }
    }
    if (drop) {
        ++counts.dropped;
        return false;
    }
    if (corrupt) {
        ++counts.corrupted;
        byte ^= mask;
    }
    return true;
}

void ReadoutModel::setFrameResponder(std::shared_ptr<FrameResponder> responder) {
    responder_ = std::move(responder);
}

void ReadoutModel::setPower(bool on, uint64_t nowUs) {
    // Timers due before the switch fire first, in the old state.
    advance(nowUs);
    if (on == powered()) return;
    if (on) {
        note("power on");
        // A restart goes to Booting. Entering Off clears the speed, the outbox and the responder's
        // half-read frame.
        restart(now_);
    } else {
        note("power off");
        enter(UnitState::Off, now_);
    }
}

void ReadoutModel::setHoldC(bool held, uint64_t nowUs) {
    advance(nowUs);
    if (held == holdingC_) return;
    holdingC_ = held;
    // Letting go of "C" before the boot time is over starts normal operation.
    if (!held && state_ == UnitState::Booting) menuRequested_ = false;
    note(held ? "\"C\" held" : "\"C\" released");
    scheduleAuto(now_);
}

void ReadoutModel::pressKey(char key, uint64_t nowUs) {
    advance(nowUs);
    chooseSpeed(key);
    scheduleAuto(now_);
}

void ReadoutModel::chooseSpeed(char key) {
    // The speed can be changed until the first byte of the image arrives.
    if (state_ != UnitState::Menu) return;
    // Only keys 1 and 2 count; any other key leaves the speed as it was.
    const uint32_t chosen = key == '1' ? SPEED_115200 : key == '2' ? SPEED_57600 : 0;
    if (chosen == 0) return;
    speed_ = chosen;
    // Forgets a half-seen erase pair, since the bytes from now on are image data.
    lastMenuByte_ = -1;
    note(std::string("key \"") + key + "\": speed " + std::to_string(chosen));
}

void ReadoutModel::pressEnter(uint64_t nowUs) {
    advance(nowUs);
    // ENTER restarts from every powered state, a download under way included.
    if (!powered()) return;
    note("ENTER: restart");
    restart(now_);
}

void ReadoutModel::setAutoActs(bool on, uint64_t nowUs) {
    advance(nowUs);
    settings_.autoActs.enabled = on;
    // Cleared so scheduleAuto works from the new setting rather than from an earlier deadline.
    autoUs_.reset();
    scheduleAuto(now_);
}

void ReadoutModel::restart(uint64_t at) {
    // Whether "C" is held at this moment decides between the menu and normal operation once the
    // boot ends.
    menuRequested_ = holdingC_;
    enter(UnitState::Booting, at);
    // Set after enter(), because enter() clears every timer.
    bootDoneUs_ = at + settings_.bootUs;
}

void ReadoutModel::enter(UnitState next, uint64_t at) {
    // ctsSinceUs_ moves only when the state change flips CTS; held() measures from it.
    if (ctsIn(next) != ctsIn(state_)) ctsSinceUs_ = at;
    state_ = next;
    bootDoneUs_.reset();
    eraseDoneUs_.reset();
    autoUs_.reset();
    // Off and Booting forget the speed, the erase pair, the download's idle timer and unsent
    // bytes, and the responder's parse state is reset.
    if (next == UnitState::Off || next == UnitState::Booting) {
        speed_ = 0;
        lastMenuByte_ = -1;
        lastByteUs_.reset();
        outbox_.clear();
        if (responder_) responder_->reset();
    }
    // Counts reset on entering the menu, not on finishing, so Finished still shows the last
    // download's count.
    if (next == UnitState::Menu) counts_ = DownloadCounts{};
    scheduleAuto(at);
}

void ReadoutModel::advance(uint64_t nowUs) {
    fireTimersUpTo(nowUs);
    // now_ never goes back; a call with an earlier time only fires nothing.
    now_ = std::max(now_, nowUs);
}

std::optional<uint64_t> ReadoutModel::held(std::optional<uint64_t> dueUs, UnitState next) const {
    // A fault that pins CTS leaves nothing on the line to hold.
    if (!dueUs || !ctsSinceUs_ || settings_.faults.cts != CtsFault::None ||
        ctsIn(next) == ctsIn(state_)) {
        return dueUs;
    }
    return std::max(*dueUs, *ctsSinceUs_ + minLineHoldUs_);
}

ReadoutModel::Timers ReadoutModel::timersDue() const {
    Timers t;
    t.boot = held(bootDoneUs_, UnitState::Menu);  // or Normal: CTS comes on either way
    if (lastByteUs_ && state_ == UnitState::Receiving) {
        // The finish timer runs only while receiving, counted from the last byte taken in.
        t.finish = held(*lastByteUs_ + settings_.finishIdleUs, UnitState::Finished);
    }
    t.erase = held(eraseDoneUs_, UnitState::Finished);
    // Acting by itself, the unit restarts (Booting) from every state but the
    // menu, where it only lets go of "C" and picks the speed.
    t.act = held(autoUs_, state_ == UnitState::Menu ? UnitState::Menu : UnitState::Booting);
    return t;
}

void ReadoutModel::fireTimersUpTo(uint64_t nowUs) {
    // Firing a timer changes the state and so the other timers. They are recomputed after each
    // firing, and the earliest fires, until none is due by nowUs.
    for (int i = 0; i < MAX_TIMERS_PER_ADVANCE; ++i) {
        const Timers timers = timersDue();
        std::optional<uint64_t> due;
        for (const auto& t : {timers.boot, timers.finish, timers.erase, timers.act}) {
            if (t && (!due || *t < *due)) due = t;
        }
        if (!due || *due > nowUs) return;
        // A held timer never fires before now_, so time never runs back.
        const uint64_t at = std::max(now_, *due);
        now_ = at;
        // Equal deadlines fire one per pass, in the order boot, finish, erase, act.
        if (timers.boot == due) {
            note(menuRequested_ ? "bootloader menu" : "normal operation");
            enter(menuRequested_ ? UnitState::Menu : UnitState::Normal, at);
        } else if (timers.finish == due) {
            note("finished taking in the data: " + std::to_string(counts_.total()) + " bytes (" +
                 std::to_string(counts_.garbage) + " garbled)");
            finishedErase_ = false;
            lastByteUs_.reset();
            enter(UnitState::Finished, at);
        } else if (timers.erase == due) {
            ++erasesDone_;
            note("erase done");
            finishedErase_ = true;
            enter(UnitState::Finished, at);
            // The erase pair is answered after entering Finished, at ERASE_BAUD, through the usual
            // answer faults.
            answer({ERASE_FIRST, ERASE_SECOND}, ERASE_BAUD, at);
        } else {
            autoUs_.reset();
            // autoUs_ is cleared before runAuto, so runAuto can set a new deadline.
            runAuto(at);
        }
    }
}

std::optional<uint64_t> ReadoutModel::nextDueUs() const {
    std::optional<uint64_t> due;
    auto consider = [&due](std::optional<uint64_t> t) {
        if (t && (!due || *t < *due)) due = t;
    };
    const Timers timers = timersDue();
    consider(timers.boot);
    consider(timers.finish);
    consider(timers.erase);
    consider(timers.act);
    // The outbox's first byte counts too, so a caller waiting until this time also picks up
    // delayed answers.
    if (!outbox_.empty()) consider(outbox_.front().readyUs);
    return due;
}

bool ReadoutModel::cts() const {
    switch (settings_.faults.cts) {
    case CtsFault::StuckOn: return true;
    case CtsFault::StuckOff: return false;
    case CtsFault::None: break;
    }
    return ctsIn(state_);
}

uint32_t ReadoutModel::listenBaud() const {
    switch (state_) {
    case UnitState::Normal: return FRAMED_BAUD;
    // Before a speed is chosen, the menu listens at ERASE_BAUD, and the only input it acts on then
    // is the erase pair.
    case UnitState::Menu: return speed_ != 0 ? speed_ : ERASE_BAUD;
    case UnitState::Receiving: return speed_;
    default: return 0;
    }
}

void ReadoutModel::receive(const uint8_t* bytes, size_t n, uint32_t sentAtBaud, uint64_t nowUs) {
    advance(nowUs);
    std::vector<uint8_t> forFrames;
    std::vector<uint8_t> heard;
    for (size_t i = 0; i < n; ++i) {
        // Checked for every byte because takeIn can change the state within one call, for example
        // into Erasing, after which the rest of the bytes is not taken in.
        const uint32_t listen = listenBaud();
        if (listen == 0) return;  // off, starting, erasing or finished: nothing taken in
        uint8_t byte = bytes[i];
        // Counted before the fault, so the every-Nth faults count bytes sent, dropped ones
        // included.
        ++bytesIn_;
        if (!onWire(byte, bytesIn_, settings_.faults.toUnit, randomIn_, faultsIn_)) continue;
        heard.clear();
        // mismatch_ works from the byte's sending speed and the unit's listening speed. Each byte
        // it puts in heard is taken in, flagged as garbled when it returns non-zero.
        const size_t garbled = mismatch_.receive(byte, sentAtBaud, listen, heard);
        for (uint8_t b : heard) takeIn(b, garbled != 0, now_, forFrames);
    }
    // The responder gets all the framed bytes of one call at once, stamped now_, and its answer
    // goes out at FRAMED_BAUD.
    if (!forFrames.empty() && responder_) {
        answer(responder_->onBytes(forFrames.data(), forFrames.size(), now_), FRAMED_BAUD, now_);
        noteResponder();
    }
}

void ReadoutModel::noteResponder() {
    for (std::string& text : responder_->takeNotes()) note(std::move(text));
}

void ReadoutModel::takeIn(uint8_t byte, bool garbled, uint64_t at,
                          std::vector<uint8_t>& forFrames) {
    if (state_ == UnitState::Normal) {
        forFrames.push_back(byte);
        return;
    }
    if (state_ == UnitState::Menu && speed_ == 0) {
        // lastMenuByte_ holds the previous menu byte, or -1 after a reset, so the two bytes of the
        // pair must arrive back to back.
        if (lastMenuByte_ == ERASE_FIRST && byte == ERASE_SECOND) {
            note("erasing user storage");
            enter(UnitState::Erasing, at);
            eraseDoneUs_ = at + settings_.eraseUs;
            return;
        }
        lastMenuByte_ = byte;
        return;
    }
    // The first byte after a speed is chosen starts the download and is itself counted below.
    if (state_ == UnitState::Menu) {
        note("receiving data at " + std::to_string(speed_));
        enter(UnitState::Receiving, at);
    }
    if (state_ != UnitState::Receiving) return;
    (garbled ? counts_.garbage : counts_.good) += 1;
    counts_.hash = hashBytes(&byte, 1, counts_.hash);
    lastByteUs_ = at;
}

void ReadoutModel::answer(const std::vector<uint8_t>& bytes, uint32_t baud, uint64_t at) {
    // An empty answer sends nothing and leaves a pending answer fault for the next answer.
    if (bytes.empty()) return;
    const FaultSettings& faults = settings_.faults;
    // Silence drops the noise as well, and the pending answer fault keeps waiting.
    if (faults.silent) {
        note("stays silent");
        return;
    }
    const uint64_t ready = at + faults.answerDelayUs;
    // Noise bytes go out before the answer with the same ready time and through the same wire
    // faults.
    for (uint8_t b : faults.noiseBeforeAnswer) sendByte(b, baud, ready);
    const AnswerFault fault = std::exchange(nextFault_, AnswerFault::None);
    // The offset is clamped to the last byte: offset 10 on a 4-byte answer hits byte 3. The fault
    // is used up by this answer.
    const size_t hit = std::min(nextFaultOffset_, bytes.size() - 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (fault != AnswerFault::None && i == hit) {
            note(fault == AnswerFault::DropByte ? "answer byte " + std::to_string(i) + " lost"
                                                : "answer byte " + std::to_string(i) + " altered");
            if (fault == AnswerFault::DropByte) continue;
            // The altered byte still passes through sendByte's wire faults.
            sendByte(bytes[i] ^ CORRUPT_MASK, baud, ready);
            continue;
        }
        sendByte(bytes[i], baud, ready);
    }
}

void ReadoutModel::sendByte(uint8_t byte, uint32_t baud, uint64_t readyUs) {
    const FaultSettings& faults = settings_.faults;
    // Counts every byte offered, noise included, before a wire fault can drop it.
    ++bytesOut_;
    if (!onWire(byte, bytesOut_, faults.fromUnit, randomOut_, faultsOut_)) return;
    outbox_.push_back(OutByte{byte, baud, readyUs});
}

void ReadoutModel::faultNextAnswer(AnswerFault fault, size_t offset) {
    nextFault_ = fault;
    nextFaultOffset_ = offset;
}

bool ReadoutModel::sendNow(const std::function<std::vector<uint8_t>()>& make, uint64_t nowUs,
                           const std::string& what) {
    advance(nowUs);
    // make is not called unless the unit is in normal operation.
    if (state_ != UnitState::Normal) return false;
    if (!what.empty()) note(what);
    const std::vector<uint8_t> bytes = make();
    // Behind whatever waits in the outbox, so frames never interleave.
    const uint64_t ready = outbox_.empty() ? now_ : std::max(now_, outbox_.back().readyUs);
    for (uint8_t b : bytes) sendByte(b, FRAMED_BAUD, ready);
    return true;
}

std::vector<OutByte> ReadoutModel::takeOutput(uint64_t nowUs) {
    advance(nowUs);
    std::vector<OutByte> ready;
    // Bytes are released in queue order; a front byte that is not yet ready holds back everything
    // behind it.
    while (!outbox_.empty() && outbox_.front().readyUs <= now_) {
        ready.push_back(outbox_.front());
        outbox_.pop_front();
    }
    return ready;
}

void ReadoutModel::note(std::string text) {
    // At MAX_EVENTS the oldest event is dropped, so events not taken in time are lost oldest
    // first.
    if (events_.size() == MAX_EVENTS) events_.pop_front();
    events_.push_back(std::move(text));
}

std::vector<std::string> ReadoutModel::takeEvents() {
    std::vector<std::string> taken(events_.begin(), events_.end());
    events_.clear();
    return taken;
}

}  // namespace orlant::sim
