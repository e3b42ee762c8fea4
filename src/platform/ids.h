// The commands and control ids of the main window (dialog template 101),
// and the private window messages. Command ids are the control ids.
#pragma once

#include <cstdint>

#include "version.h"

namespace orlant {

// How a command's button behaves: none of its own in the service panel (the
// main dialog lays out the guide's buttons and the Com radios), a plain
// button, or one that stays pressed while its switch is on.
enum class ButtonStyle { None, Push, Toggle };

// The commands a window sends the shell, one row each: the control's id and
// number, the caption of its service panel button (the panel shows them in
// this order), the button's style, and the shell's handler. A new service
// command is one row here and its handler in the shell; both windows make
// its button from this row.
#define ORLANT_COMMANDS(ROW)                                                    \
    ROW(ID_CANCEL, 2, nullptr, None, endProgram) /* Esc */                     \
    ROW(ID_CLEAR_LOG, 1001, "Clear log", Push, clearLog)                       \
    ROW(ID_SEND_CODE19, 1003, "Send code 19", Push, sendCode19)                \
    ROW(ID_NLEC_SEND_OR_HALT, 1004, "Send NLEC", Push, serviceNlecSend)        \
    ROW(ID_RAW_TRACE, 1005, "Raw trace", Toggle, toggleRawTrace)               \
    ROW(ID_SAVE_LOG, 1006, "Save log", Push, saveAllLines)                     \
    ROW(ID_SAVE_SELECTED, 1007, "Save selected", Push, saveSelectedLines)      \
    ROW(ID_COM1, 1010, nullptr, None, selectCom1)                              \
    ROW(ID_COM2, 1011, nullptr, None, selectCom2)                              \
    ROW(ID_COM3, 1012, nullptr, None, selectCom3)                              \
    ROW(ID_COM4, 1013, nullptr, None, selectCom4)                              \
    ROW(ID_ERASE_FLASH, 1014, "Erase flash", Push, startErase)                 \
    ROW(ID_STREAM_38400, 1015, "Stream 38 400", Push, startStream)             \
    ROW(ID_NEXT, 1016, nullptr, None, guideNext)                               \
    ROW(ID_BACK, 1017, nullptr, None, guideBack)                               \
    ROW(ID_NLEC_RECEIVE, 1018, "Get NLEC", Push, serviceNlecGet)               \
    ROW(ID_BOOTLOADER_DOWNLOAD, 1019, "Load bootloader", Push, loadBootloader) \
    ROW(ID_SEND_BITMAP, 1021, "Send Bitmap", Push, serviceSendBitmap)          \
    ROW(ID_RECEIVE_SETTINGS, 1022, "Get Settings", Push, serviceGetSettings)   \
    ROW(ID_SEND_SETTINGS, 1023, "Send Settings", Push, serviceSendSettings)    \
    ROW(ID_RECEIVE_PROGRAM, 1024, "Get Program", Push, serviceGetProgram)      \
    ROW(ID_SEND_PROGRAM, 1025, "Send Program", Push, serviceSendProgram)       \
    ROW(ID_CLOSE, 1030, nullptr, None, endProgram)

#define ORLANT_COMMAND_ID(name, number, caption, style, handler) name = number,
enum ControlId : int {
    ID_OK = 1,  // Enter: does nothing
    ORLANT_COMMANDS(ORLANT_COMMAND_ID)
    // The controls that send no command.
    ID_LOG_LIST = 1002,
    ID_STATUS_LINE = 1008,
    ID_PROMPT = 1026,
    ID_HEADING = 1027,
    ID_TEXT2 = 1028,
    ID_TEXT1 = 1029,
};
#undef ORLANT_COMMAND_ID

struct Command {
    ControlId id;
    const char* caption;  // null: no button in the service panel
    ButtonStyle style;
};

#define ORLANT_COMMAND_ROW(name, number, caption, style, handler) \
    Command{name, caption, ButtonStyle::style},
inline constexpr Command kCommands[] = {ORLANT_COMMANDS(ORLANT_COMMAND_ROW)};
#undef ORLANT_COMMAND_ROW

// The caption of command `id`'s service panel button; empty for a command
// without one.
constexpr const char* CommandCaption(int id) {
    for (const Command& command : kCommands) {
        if (command.id == id && command.caption != nullptr) return command.caption;
    }
    return "";
}

// The program's own window messages count from here, the first number a
// window may give its private messages.
constexpr uint32_t MSG_BASE = 0x0400;
// A complete frame from the receive thread; the payload is the frame.
constexpr uint32_t MSG_FRAME_RECEIVED = MSG_BASE + 1;
// The end of a raw operation (image stream or flash erase).
constexpr uint32_t MSG_RAW_DONE = MSG_BASE + 2;
// Clearing the event log is queued behind whatever is already waiting.
constexpr uint32_t MSG_CLEAR_LOG = MSG_BASE + 3;
// The receive thread found the open device gone; the payload is the device.
constexpr uint32_t MSG_PORT_LOST = MSG_BASE + 4;

constexpr const char* WindowTitle = "Orlant (v" ORLANT_VERSION ") 2 Dodi Software Download Utility";

}  // namespace orlant
