#include "app/shell.h"

#include "model/event_log.h"
#include "platform/ids.h"
#include "guide/flash_erase.h"
#include "guide/guide_nav.h"
#include "guide/guide_pages.h"
#include "guide/image_stream.h"
#include "serial/line_monitor.h"

namespace orlant {

namespace {

// The settings value History: 0 turns the service history off; one that
// is missing or cannot be read leaves it on.
bool HistorySettingOn(SettingsStore& settings) {
    uint32_t value = 1;
    SysError error;
    if (!settings.readValue(PORT_KEY, HISTORY_VALUE, value, error)) return true;
    return value != 0;
}

}  // namespace

Shell::Shell(Services services)
    : services_(services),
      window_(services.window),
      log_(services.window),
      controls_(services.window),
      strip_(services.window),
      pump_(services.window, log_, services.clock, port_),
      link_(transferServices(), port_, pump_),
      dispatcher_(transferServices(), link_),
      service_(transferServices(), link_, dispatcher_) {}

Shell::~Shell() { teardown(); }

const std::vector<Shell::Route>& Shell::commandTable() {
#define ORLANT_ROUTE(name, number, caption, style, handler) Route{name, &Shell::handler},
    static const std::vector<Route> table = {ORLANT_COMMANDS(ORLANT_ROUTE)};
#undef ORLANT_ROUTE
    return table;
}

void Shell::start() {
    if (started_) return;
    started_ = true;
    window_.setTitle(WindowTitle);
    window_.setStatus("");

    initialClient_ = window_.clientRect();
    initialLogList_ = window_.controlRect(ID_LOG_LIST);
    line_.setClientWidth(initialClient_.width());

    ShowPortTooltips(portContext());
    int32_t n = static_cast<int32_t>(ReadPortId(log_, services_.settings));
    if (n < 1) n = 1;
    window_.checkRadio(RadioForPort(n));
    history_.start(services_.history, services_.author, HistorySettingOn(services_.settings));
    OpenSelectedPort(portContext(), n);
    notePort(n);
    // The service panel's buttons start with the captions of the table; a
    // transfer keeps its button's caption while it shows "Stop Transfer".
    for (const Command& command : kCommands) {
        if (command.style == ButtonStyle::Push) controls_.setText(command.id, command.caption);
    }
    pump_.setReceiver(&link_.receiver());
    pump_.start();

    window_.startTimer(TICK_MS);
    download_.guide.step = STEP_CONNECT_CABLE;
    paintGuide();
}

void Shell::teardown() {
    if (!started_ || tornDown_) return;
    tornDown_ = true;
    download_.stopRequested = 1;
    pump_.requestStop();
    // Close at once, but let no thread keep using the device: the receive
    // thread's wait ends on the close and the thread is joined.
    if (auto device = port_.take()) device->close();
    pump_.join();
    raw_.join();
    // What still runs in the window thread ends with the program.
    service_.programEnds();
    code19_.programEnds();
}

void Shell::onPaint() { paintGuide(); }

void Shell::paintGuide() {
    RawContext context = rawContext();
    PaintGuide(context);
}

void Shell::onSize(int kind, int width, int height) {
    if (kind != SIZE_KIND_RESTORED && kind != SIZE_KIND_MAXIMIZED) return;
    window_.resizeControl(ID_LOG_LIST, width - initialClient_.width() + initialLogList_.width(),
                          height - initialClient_.height() + initialLogList_.height());
}

void Shell::onTimer() {
    GuideState& guide = download_.guide;
    const int32_t step = guide.step;
    LineReport report = line_.update(window_, port_, GuideExpectsUnit(guide));
    GuideFollowLine(window_, guide, report);
    // The guide buttons follow the line at once, not at the next repaint.
    if (report.changed || step != guide.step) paintGuide();
    link_.supervise();
    code19_.tick();
}

void Shell::onCommand(int id) {
    for (const Route& route : commandTable()) {
        if (route.id != id) continue;
        if (route.action != nullptr) (this->*route.action)();
        return;
    }
}

void Shell::onMessage(const PostedMessage& message) {
    switch (message.id) {
    case MSG_FRAME_RECEIVED:
        if (auto frame = message.payload<ReceivedFrame>()) {
            const uint64_t logged = log_.added();
            dispatcher_.dispatch(frame->packet);
            // Any frame of the unit ends code 19's wait: what the log showed
            // of it is its answer.
            if (code19_.awaiting()) {
                code19_.answered(log_.added() != logged && !log_.lines().empty()
                                     ? log_.lines().back()
                                     : RxPacketLine("Answer: ", frame->packet));
            }
        }
        break;
    case MSG_RAW_DONE:
        HandleRawDone(window_, controls_, download_, strip_, message);
        paintGuide();
        break;
    case MSG_PORT_LOST:
        // The one place where a lost port ends what runs on it. A transfer
        // ends here, with its report, instead of resending into a closed
        // port; an image stream or an erase has seen the loss on its own
        // thread by now and ends with its own report (MSG_RAW_DONE).
        if (auto lost = message.payload<LostDevice>();
            lost && DropLostPort(portContext(), lost->device.get())) {
            service_.portLost();
            code19_.portLost();
            history_.setPort(std::nullopt);
        }
        break;
    case MSG_CLEAR_LOG:
        log_.clear();
        break;
    default:
        break;
    }
}

void Shell::onContextMenu(int id) {
    for (int n = 1; n <= 4; ++n) {
        if (id != RadioForPort(n) || !controls_.enabled(id)) continue;
        if (OfferPortsForButton(portContext(), n)) {
            window_.checkRadio(id);
            selectPort(n);
        }
    }
}

void Shell::selectPort(int n) {
    OpenSelectedPort(portContext(), n);
    notePort(n);
    WritePortId(log_, services_.settings, static_cast<uint32_t>(n));
}

void Shell::notePort(int n) {
    if (!history_.on() || !port_.isOpen()) {
        history_.setPort(std::nullopt);
        return;
    }
    // The device as discovery names it when it is one of those found (a
    // way to find the adapter, "serial:...", names the device it found),
    // with the adapter's serial number when the system knows it.
    const DiscoveredPorts present = services_.ports.discover();
    const std::optional<DiscoveredPort> found = services_.ports.portFor(n, present);
    PortFacts facts{n, found ? found->device : services_.ports.describe(n, present), std::nullopt};
    if (found && !found->serial.empty()) facts.adapterSerial = found->serial;
    history_.setPort(std::move(facts));
}

void Shell::sendCode19() {
    SendCode19(link_, transfers_.context.active != 0);
    // Sent on no port, it never reached a unit.
    if (port_.isOpen()) code19_.sent();
}

void Shell::startErase() {
    RawContext context = rawContext();
    ConfirmFlashErase(context, raw_);
}

void Shell::startStream() {
    RawContext context = rawContext();
    StartImageDownload(context, raw_, FRAME_BAUD);
}

void Shell::guideNext() {
    RawContext context = rawContext();
    GuideNext(context, raw_);
}

void Shell::guideBack() {
    RawContext context = rawContext();
    GuideBack(context, raw_);
}

bool Shell::confirmGuidePage() {
    RawContext context = rawContext();
    return GuideConfirmPage(context, raw_);
}

bool Shell::chooseImage(GuideImage image) {
    RawContext context = rawContext();
    return GuideChooseImage(context, raw_, image);
}

bool Shell::chooseSpeed(uint32_t baud) {
    RawContext context = rawContext();
    return GuideChooseSpeed(context, raw_, baud);
}

bool Shell::speedChoosable() const {
    // Both speed buttons go with the unit's readiness on that page.
    return download_.guide.step == STEP_CHOOSE_SPEED && line_.state() == LINE_UNIT_READY &&
           controls_.enabled(ID_NEXT);
}

void Shell::loadBootloader() {
    BoxAnswer answer = window_.messageBox("Are you sure you want to download the bootloader code?",
                                          WindowTitle, BoxButtons::YesNo, BoxIcon::Question, true);
    if (answer != BoxAnswer::Yes) return;
    RawContext context = rawContext();
    StartBootloaderDownload(context, raw_);
}

void Shell::endProgram() { window_.endProgram(0); }

void Shell::clearLog() { window_.post(PostedMessage{MSG_CLEAR_LOG}); }

void Shell::toggleRawTrace() { pump_.setTrace(!pump_.tracing()); }

void Shell::saveAllLines() { SaveLog(log_, services_.desktop, false); }

void Shell::saveSelectedLines() { SaveLog(log_, services_.desktop, true); }

}  // namespace orlant
