// The main window's procedure: start-up, teardown, and the routing of every
// message and command to the part of the program that owns it.
#pragma once

#include <string>
#include <vector>

#include "app/code19_exchange.h"
#include "app/port_selection.h"
#include "model/progress_strip.h"
#include "model/service_history.h"
#include "platform/clock.h"
#include "guide/guide_nav.h"
#include "guide/raw_operation.h"
#include "platform/desktop.h"
#include "platform/history_store.h"
#include "platform/resources.h"
#include "platform/serial.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "serial/line_monitor.h"
#include "serial/receive_pump.h"
#include "serial/serial_port.h"
#include "transfers/dispatcher.h"
#include "transfers/packet_link.h"
#include "transfers/service_transfers.h"
#include "transfers/transfer_context.h"

namespace orlant {

// What the platform gives the core.
struct Services {
    Window& window;
    Clock& clock;
    Desktop& desktop;
    SerialPorts& ports;
    SettingsStore& settings;
    Resources& resources;
    // The service history's file (null: none is kept), and what the front
    // end says of itself in it.
    HistoryStore* history = nullptr;
    HistoryAuthor author{};
};

class Shell : public WindowProcedure {
public:
    explicit Shell(Services services);
    ~Shell() override;

    // The window has been created: set it up. Returns when the first page is
    // painted.
    void start();
    // The window is going away: stop what runs, close what is open.
    void teardown();
    // Stops a running image stream or erase, as the program's end would; it
    // logs how far it came and posts its end. A front end that wants those
    // lines shown keeps its loop running until the end arrives.
    void stopRawOperation() { download_.stopRequested = 1; }

    // What a front end asks, in the device's terms. The window's buttons
    // come to the same operations through the command table; orlant-cli
    // asks for them by name.
    // The guide (see guide_nav.h): each returns whether the guide moved on.
    bool confirmGuidePage();
    bool chooseImage(GuideImage image);
    bool chooseSpeed(uint32_t baud);
    // Whether the guide waits on its speed page with the unit ready, so
    // that chooseSpeed() starts the download.
    bool speedChoosable() const;
    // The service panel's operations. The erase and the bootloader ask
    // their question first.
    void startStream();
    void startErase();
    void loadBootloader();
    void sendCode19();
    void setRawTrace(bool on) { pump_.setTrace(on); }
    // A service transfer by its command (ID_SEND_BITMAP, ...), with what
    // it needs: anything `request` leaves out is asked in the window.
    void startTransfer(int commandId, const TransferRequest& request) {
        service_.start(commandId, request);
    }

    void onPaint() override;
    void onSize(int kind, int width, int height) override;
    void onTimer() override;
    void onCommand(int id) override;
    void onMessage(const PostedMessage& message) override;
    // A Com button's menu offers the serial devices present.
    void onContextMenu(int id) override;

    DownloadState& download() { return download_; }
    const LineMonitor& line() const { return line_; }
    EventLog& log() { return log_; }
    Controls& controls() { return controls_; }
    ProgressStrip& strip() { return strip_; }
    SerialPort& port() { return port_; }
    ReceivePump& pump() { return pump_; }
    PacketLink& link() { return link_; }
    Dispatcher& dispatcher() { return dispatcher_; }
    TransferState& transfers() { return transfers_; }
    ServiceTransfers& service() { return service_; }
    ServiceHistory& history() { return history_; }
    const Code19Exchange& code19() const { return code19_; }

    // What each command of the window does: the shell's handler of every
    // row of the command table (platform/ids.h).
    struct Route {
        int id;
        void (Shell::*action)();
    };
    static const std::vector<Route>& commandTable();

private:
    void endProgram();
    void clearLog();
    void toggleRawTrace();
    void saveAllLines();
    void saveSelectedLines();
    void selectCom1() { selectPort(1); }
    void selectCom2() { selectPort(2); }
    void selectCom3() { selectPort(3); }
    void selectCom4() { selectPort(4); }
    void selectPort(int n);
    PortContext portContext() { return {window_, log_, services_.clock, services_.ports, port_}; }
    RawContext rawContext() {
        return {window_, log_,      controls_, services_.clock, port_,    services_.resources,
                strip_,  download_, pump_,     line_,           &history_};
    }
    void paintGuide();
    void guideNext();
    void guideBack();
    void serviceNlecSend() { service_.command(ID_NLEC_SEND_OR_HALT); }
    void serviceNlecGet() { service_.command(ID_NLEC_RECEIVE); }
    void serviceSendBitmap() { service_.command(ID_SEND_BITMAP); }
    void serviceGetSettings() { service_.command(ID_RECEIVE_SETTINGS); }
    void serviceSendSettings() { service_.command(ID_SEND_SETTINGS); }
    void serviceGetProgram() { service_.command(ID_RECEIVE_PROGRAM); }
    void serviceSendProgram() { service_.command(ID_SEND_PROGRAM); }
    TransferServices transferServices() {
        return {window_, log_,      controls_,          services_.clock,
                strip_,  transfers_, services_.desktop, &history_};
    }
    // The history learns which port is open now (COM `n`, or none).
    void notePort(int n);

    Services services_;
    Window& window_;
    EventLog log_;
    ServiceHistory history_{log_};
    Controls controls_;
    DownloadState download_;
    LineMonitor line_;
    // The client area and the log list as laid out at start-up: the list
    // keeps its right and bottom margins when the window is resized.
    Rect initialClient_;
    Rect initialLogList_;
    ProgressStrip strip_;
    TransferState transfers_;
    SerialPort port_;
    ReceivePump pump_;
    // Fed by the receive thread, which is joined before either goes.
    PacketLink link_;
    Dispatcher dispatcher_;
    ServiceTransfers service_;
    Code19Exchange code19_{services_.clock, transfers_, history_};
    RawWorker raw_;
    bool started_ = false;
    bool tornDown_ = false;
};

}  // namespace orlant
