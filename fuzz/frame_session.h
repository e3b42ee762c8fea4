// The packet link as the window thread runs it, put together as the shell
// does, over the tests' recording window, a manual clock and a fake port:
// the unit's bytes go through the link's own frame receiver, every frame it
// completes is posted to the window and handed to the dispatcher, and the
// service transfers' handlers answer. The frame fuzzer and the corpus maker
// both drive this one set-up, so the seeds are sessions it really runs.
//
// Principles of operation:
// - A session starts in one link state: idle, waiting for the answer to a
//   frame of code 19, or with one of the seven service transfers running,
//   started from its panel button with a file in the session's folder.
// - Nothing runs on another thread: a chunk of the unit's bytes is taken as
//   the receive pump would hand it over, and the window is pumped after it.
// - While a message box is open, frames already posted are dispatched and
//   the tick goes on (the real window's modal loop does both) when the
//   session is made so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/controls.h"
#include "model/event_log.h"
#include "model/progress_strip.h"
#include "platform/posix/posix_desktop.h"
#include "serial/receive_pump.h"
#include "serial/serial_port.h"
#include "support/fake_serial.h"
#include "support/fake_window.h"
#include "support/manual_clock.h"
#include "transfers/dispatcher.h"
#include "transfers/packet_link.h"
#include "transfers/service_transfers.h"
#include "transfers/transfer_context.h"

namespace orlant::fuzz {

// How a session starts.
enum class Start : uint8_t {
    Idle,
    AwaitAnswer,  // code 19 sent, no transfer
    NlecSend,
    NlecReceive,
    BitmapSend,
    SettingsSend,
    ProgramSend,
    SettingsReceive,
    ProgramReceive,
    Count,
};

// The program's name the "Get Program" prompt is answered with.
constexpr const char* kProgramName = "PART7";

// Makes a private folder holding the files the sends read; empty when none
// can be made. The folder is also where the bitmap's work files go.
std::string MakeSessionFolder();

// Temporary files without a text viewer: a fuzzer never starts a program.
class NoViewerDesktop : public PosixDesktop {
public:
    bool openInTextViewer(const std::string&) override { return false; }
};

// How a session runs beyond its start.
struct SessionOptions {
    bool trace = false;       // the raw trace on: every frame logged decoded
    bool emptyFiles = false;  // the sends read empty files
    // While a message box is open, frames already posted are dispatched
    // (`boxesDispatch`) and the 100 ms tick goes on, 600 ms of it for each
    // box (`boxesTick`), as in the real window's modal loop.
    bool boxesDispatch = false;
    bool boxesTick = false;
};

// The options from one byte: bit 0 trace, bit 1 empty files, bit 2 boxes
// dispatch, bit 3 boxes tick.
SessionOptions OptionsFromBits(uint8_t bits);

// The tests' fake port, counting the writes: one a frame.
class CountingDevice : public test::FakeDevice {
public:
    IoCount write(const uint8_t* bytes, size_t n) override {
        ++writes;
        return FakeDevice::write(bytes, n);
    }
    size_t writes = 0;
};

class FrameSession : private WindowProcedure {
public:
    // `folder` from MakeSessionFolder().
    FrameSession(const std::string& folder, Start start, const SessionOptions& options);
    ~FrameSession() override;
    FrameSession(const FrameSession&) = delete;
    FrameSession& operator=(const FrameSession&) = delete;

    // One chunk of the unit's bytes, as the receive pump hands it over; the
    // frames it completes are dispatched before this returns.
    void unitSends(const uint8_t* bytes, size_t count);
    // `ms` milliseconds pass, then the 100 ms tick runs the supervisor.
    void tick(uint32_t ms);
    // The operator presses a panel button; a file dialog it opens is
    // answered with the session's file, or cancelled.
    void press(int id, bool cancelDialog = false);
    // Starts the transfer of `start`, as its button does.
    void startWith(Start start);

    // What the program wrote to the port so far, and how many frames went
    // to the dispatcher.
    std::vector<uint8_t> written() const { return device_->written(); }
    size_t writes() const { return device_->writes; }
    size_t dispatched() const { return dispatched_; }
    // How many ticks ran, those in message boxes included.
    size_t ticks() const { return ticks_; }

    const TransferContext& context() const { return state_.context; }
    const test::FakeWindow& window() const { return window_; }
    int stopButton() const { return state_.context.stopButton; }

private:
    TransferServices services();
    void answerDialogs(int id, bool cancel);

    // WindowProcedure: the frames and the tick, as the shell routes them.
    void onPaint() override {}
    void onSize(int, int, int) override {}
    void onTimer() override { link_.supervise(); }
    void onCommand(int id) override { service_.command(id); }
    void onMessage(const PostedMessage& message) override;

    std::string folder_;
    bool emptyFiles_;
    test::FakeWindow window_;
    test::ManualClock clock_;
    NoViewerDesktop desktop_;
    EventLog log_{window_};
    Controls controls_{window_};
    ProgressStrip strip_{window_};
    TransferState state_;
    SerialPort port_;
    std::shared_ptr<CountingDevice> device_ = std::make_shared<CountingDevice>();
    ReceivePump pump_{window_, log_, clock_, port_};
    PacketLink link_{services(), port_, pump_};
    Dispatcher dispatcher_{services(), link_};
    ServiceTransfers service_{services(), link_, dispatcher_};
    size_t dispatched_ = 0;
    size_t ticks_ = 0;
};

// The files of a session's folder, by the transfer that reads or writes it.
std::string SessionFile(const std::string& folder, Start start, bool empty);

}  // namespace orlant::fuzz
