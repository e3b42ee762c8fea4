/*
 * Starts raw downloads of an embedded firmware image and runs each one to its end on the raw
 * worker thread. startStream runs on the window thread: it looks the image up, reports an unusable
 * one in a message box, sets the port speed, raises rawBusy and hands an ImageStream to the
 * worker. streamImage writes the bytes through WriteRaw, updates the progress strip after each
 * accepted write, logs and records how it ended, and restores the frame speed. Last, it posts
 * MSG_RAW_DONE and lowers rawBusy, in that order.
 */
#include "guide/image_stream.h"

#include "model/event_log.h"
#include "model/sha256.h"
#include "platform/ids.h"

namespace orlant {

namespace {

// What the worker needs from the image, copied into its lambda by value.
struct ImageStream {
    const uint8_t* bytes = nullptr;
    size_t total = 0;
    bool isBootloader = false;
    std::optional<PortFacts> port;  // the port it starts on, for the history
};

// The four ways an image can be unusable, in the order they are checked.
enum class ImageFault { NotFound = 1, Empty = 2, NotLoaded = 3, NoBytes = 4 };

// The code shown to the operator adds 100 when the bootloader button asked, so an empty image from
// that button reads "Internal Error 102" and the same fault from the guide reads "002".
void showFault(Window& window, ImageFault fault, bool bootloaderCommand) {
    int code = static_cast<int>(fault) + (bootloaderCommand ? 100 : 0);
    char text[128];
    std::snprintf(text, sizeof text, "Internal Error %03d.  Unable to extract %ssoftware for upload to unit.",
                  code, bootloaderCommand ? "bootloader " : "");
    window.messageBox(text, WindowTitle, BoxButtons::Ok, BoxIcon::Error, false);
}

// 2229360 -> "2 229 360", as the unit's own count is read out.
std::string groupedDigits(size_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // Puts a space wherever a multiple of three digits remains: for 7 digits this happens at i
        // = 1 and i = 4.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
        out += digits[i];
    }
    return out;
}

}  // namespace

std::string StreamProgressText(size_t sent, size_t total, uint32_t elapsedMs) {
    std::string text = groupedDigits(sent) + " of " + groupedDigits(total) + " bytes sent";
    // With nothing sent yet there is no rate, and when everything is sent nothing is left, so both
    // give the count alone.
    if (sent == 0 || sent >= total || elapsedMs == 0) return text;
    // The time so far scaled by what remains: 200 848 bytes left after 49 152 in 37 000 ms gives
    // 151 191 ms. The product is taken in 64 bits so it cannot overflow.
    const uint64_t leftMs = uint64_t{total - sent} * elapsedMs / sent;
    // Rounds up to whole seconds: 151 191 ms becomes 152 s, which reads "2 min 32 s left".
    const uint64_t leftS = (leftMs + 999) / 1000;
    text += ", about ";
    if (leftS >= 60) text += std::to_string(leftS / 60) + " min ";
    return text + std::to_string(leftS % 60) + " s left";
}

namespace {

void streamImage(RawContext context, ImageStream stream) {
    Window& window = context.window;
    LogMessage(context.log, {}, stream.isBootloader ? "Loading new bootloader ... "
                                              : "Loading new software version ... (~4 min.)");
    const uint32_t started = context.clock.tickMs();
    RawWriteResult written =
        WriteRaw(context, stream.bytes, stream.total, STREAM_PIECE, [&](size_t done) {
            // A count past the image size is not shown.
            if (done > stream.total) return;
            const std::string text =
                StreamProgressText(done, stream.total, context.clock.tickMs() - started);
            window.send([&] {
                // The strip counts in thousands of bytes, matching the range startStream gave it
                // from the same total.
                context.strip.setPos(static_cast<uint32_t>(done / 1000));
                context.strip.setText(text);
            });
        });
    // Measured before the pause and the speed change, so the recorded time covers only the write.
    const double seconds = (context.clock.tickMs() - started) / 1000.0;
    // Only a complete write counts as success, and only then is the reason left empty for
    // PostRawDone.
    bool ok = written.end == RawEnd::Done;
    std::string reason;
    switch (written.end) {
    case RawEnd::Done:
        LogMessage(context.log, {}, "Done loading.");
        break;
    case RawEnd::Stopped:
        LogMessage(context.log, {}, "Download stopped after %zu of %zu bytes: the program is closing.",
                   written.sent, stream.total);
        reason = "The download did not complete: the program was closed.";
        break;
    case RawEnd::Stalled:
        LogMessage(context.log, {}, "Download stopped after %zu of %zu bytes: the port took no data for %u seconds.",
                   written.sent, stream.total, RAW_STALL_LIMIT_MS / 1000);
        reason = "The download did not complete: the port stopped taking data.  Check the cable and "
                 "the selected port, then start the download again.";
        break;
    case RawEnd::PortLost:
        LogMessage(context.log, {}, "Download stopped after %zu of %zu bytes: the port was lost.", written.sent,
                   stream.total);
        reason = "The download did not complete: the port was lost.  Check the cable and the adapter, "
                 "select the port again, then start the download again.";
        break;
    case RawEnd::NoPort:
        LogMessage(context.log, {}, "Download stopped: no com port is open.");
        reason = "The download did not start: no com port is open.  Select the port the unit is "
                 "connected to, then start the download again.";
        break;
    }
    // A stream that found no port open never reached the unit.
    if (context.history != nullptr && context.history->on() && written.end != RawEnd::NoPort) {
        HistoryEntry entry;
        entry.command = DOWNLOAD_COMMAND;
        // Whether the image is the bootloader comes from its name, not from which button started
        // it. The hash covers the whole image, even when only part of it was sent.
        entry.image = FileFacts{stream.isBootloader ? "bootloader" : "software", stream.total,
                                Sha256Hex(stream.bytes, stream.total)};
        entry.bytes = static_cast<int64_t>(written.sent);
        entry.seconds = seconds;
        entry.result = RawEndResult(written.end);
        entry.message = ok ? "Done loading." : reason;
        entry.port = stream.port;
        context.history->record(entry);
    }
    // Lets the last bytes settle at the download speed before the port goes back to the speed of
    // the framed protocol.
    context.clock.sleepMs(RAW_END_PAUSE_MS);
    // SetPortBaud waits for the image to leave the port before the change.
    SetPortBaud(context.port, FRAME_BAUD);
    // The end is posted before the operation lets go, as the erase does: a
    // front end that sees rawBusy lowered finds the end already queued.
    PostRawDone(window, RawEndResult(written.end), reason);
    context.state.rawBusy = 0;
}

int startStream(RawContext& context, RawWorker& worker, const char* name, uint32_t baud,
                bool bootloaderCommand) {
    DownloadState& state = context.state;
    // Refused silently; ShowRawBusy has already disabled the buttons that lead here.
    if (state.rawBusy != 0) return 0;
    auto image = context.resources.findEmbedded(name);
    ImageFault fault{};
    if (!image) {
        fault = ImageFault::NotFound;
    } else if (image->size == 0) {
        fault = ImageFault::Empty;
    } else {
        // The size is kept as soon as it is known, before the byte check; the last guide page
        // shows it.
        state.reportedImageSize = static_cast<int32_t>(image->size);
        if (image->bytes == nullptr) fault = ImageFault::NoBytes;
    }
    if (fault != ImageFault{}) {
        showFault(context.window, fault, bootloaderCommand);
        return 0;
    }
    // RawContext holds references, so this copy and the worker's copy point at the same window,
    // port and state.
    ImageStream stream{image->bytes, image->size, std::string(name) == BOOTLOADER_IMAGE,
                       context.history != nullptr ? context.history->port() : std::nullopt};
    // The strip is created here on the window thread and only updated from the worker.
    context.strip.create(static_cast<uint32_t>(stream.total / 1000), StripRange::Short);
    SetPortBaud(context.port, baud);
    // Raised before the worker starts, so a second start arriving in between is refused.
    state.rawBusy = 1;
    state.stopRequested = 0;  // a stop asked of an earlier operation is spent
    ShowRawBusy(context.controls, true);
    worker.start([context, stream] { streamImage(context, stream); });
    return 1;
}

}  // namespace

int StartImageDownload(RawContext& context, RawWorker& worker, uint32_t baud) {
    const char* name = context.state.guide.bootloaderChosen ? BOOTLOADER_IMAGE : SOFTWARE_IMAGE;
    // The fault code has no bootloader offset here, even when the guide chose the bootloader.
    return startStream(context, worker, name, baud, false);
}

int StartBootloaderDownload(RawContext& context, RawWorker& worker) {
    return startStream(context, worker, BOOTLOADER_IMAGE, DOWNLOAD_BAUD_FAST, true);
}

}  // namespace orlant
