// Makes the seed corpus of every fuzz target under the folder it is given
// (tools/fuzz.sh --make-corpus puts it in fuzz/corpus).
//
// The frame seeds are sessions the frame fuzzer's own set-up really runs:
// each starts a link state, and whatever the program writes goes to the
// simulated readout, whose answer goes back as the next chunk, until the
// program has nothing more to say. Faults come from the simulated readout
// too (complaints, refusals), or are the unit's own frames built with the
// frame codec. The other seeds are small texts and command lines of the
// kinds the program meets.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "frame_session.h"
#include "link/frame.h"
#include "platform/ids.h"
#include "sim/frame_peer.h"

namespace {

using orlant::fuzz::FrameSession;
using orlant::fuzz::Start;
using orlant::sim::FramePeer;
using Bytes = std::vector<uint8_t>;

std::string g_out;
int g_files = 0;

void Save(const std::string& target, const std::string& name, const Bytes& bytes) {
    const std::string dir = g_out + "/" + target;
    ::mkdir(g_out.c_str(), 0755);
    ::mkdir(dir.c_str(), 0755);
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::cerr << "cannot write " << dir << "/" << name << "\n";
        std::exit(1);
    }
    ++g_files;
}

void Save(const std::string& target, const std::string& name, const std::string& text) {
    Save(target, name, Bytes(text.begin(), text.end()));
}

// --- frames ------------------------------------------------------------------

// Steps of the frame fuzzer's input, kept while the session runs them.
class Recorder {
public:
    Recorder(const std::string& folder, Start start, uint8_t flags)
        : input_{static_cast<uint8_t>(start), flags},
          session_(folder, start, orlant::fuzz::OptionsFromBits(flags)) {}

    // The unit's bytes in chunks of at most `chunk` (1 to 192) bytes.
    void unitSends(const Bytes& bytes, size_t chunk = 192) {
        for (size_t at = 0; at < bytes.size(); at += chunk) {
            const size_t n = std::min(chunk, bytes.size() - at);
            input_.push_back(static_cast<uint8_t>(n - 1));
            input_.insert(input_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
            session_.unitSends(bytes.data() + at, n);
        }
    }
    // 50 ms steps, 0 to 15 of them.
    void tick(unsigned steps) {
        input_.push_back(static_cast<uint8_t>(0xE0 | steps));
        session_.tick(steps * 50);
        nowUs_ += steps * 50'000;
    }
    // F0 stop, F1 Send NLEC, F2 code 19, F3-F9 a transfer's button.
    void press(uint8_t op) {
        input_.push_back(op);
        const int k = op & 0x0F;
        if (k == 0) {
            if (session_.stopButton() != 0) session_.press(session_.stopButton());
        } else if (k == 1) {
            session_.press(orlant::ID_NLEC_SEND_OR_HALT);
        } else if (k == 2) {
            session_.press(orlant::ID_SEND_CODE19);
        }
    }
    // What the program wrote since the last call goes to the readout; its
    // answer comes back. Returns false when the readout had nothing to say.
    bool exchange(FramePeer& peer, size_t chunk = 192) {
        const Bytes all = session_.written();
        if (all.size() == taken_) return false;
        nowUs_ += 10'000;
        const Bytes answer = peer.onBytes(all.data() + taken_, all.size() - taken_, nowUs_);
        taken_ = all.size();
        if (answer.empty()) return false;
        unitSends(answer, chunk);
        return true;
    }
    // Exchanges until the readout and the program have both done.
    void converse(FramePeer& peer, size_t chunk = 192, int most = 400) {
        for (int i = 0; i < most && exchange(peer, chunk); ++i) {
        }
    }
    // Forgets what was written: the readout never saw it (a lost frame).
    void lose() { taken_ = session_.written().size(); }
    const Bytes& input() const { return input_; }
    FrameSession& session() { return session_; }

private:
    Bytes input_;
    FrameSession session_;
    size_t taken_ = 0;
    uint64_t nowUs_ = 1'000'000;
};

Bytes Frame(uint16_t code, uint16_t id, const std::string& payload) {
    return orlant::BuildFrame(code, id, payload);
}

void MakeFrames(const std::string& folder) {
    const auto save = [](const std::string& name, const Recorder& r) { Save("frames", name, r.input()); };
    const auto plain = [&](const char* name, Start start, uint8_t flags, size_t chunk) {
        FramePeer peer;
        Recorder r(folder, start, flags);
        r.converse(peer, chunk);
        save(name, r);
    };
    // Every transfer from its first frame to the unit's last answer.
    plain("nlec-send", Start::NlecSend, 0, 192);
    plain("nlec-receive", Start::NlecReceive, 0, 192);
    plain("bitmap-send", Start::BitmapSend, 0, 192);
    plain("settings-send", Start::SettingsSend, 0, 192);
    plain("program-send", Start::ProgramSend, 0, 192);
    plain("settings-receive", Start::SettingsReceive, 0, 192);
    plain("program-receive", Start::ProgramReceive, 0, 192);
    plain("code19-answer", Start::AwaitAnswer, 0, 192);
    // The same byte by byte, traced, and with empty files.
    plain("nlec-receive-bytewise-traced", Start::NlecReceive, 1, 1);
    plain("settings-send-in-sevens", Start::SettingsSend, 0, 7);
    plain("nlec-send-empty", Start::NlecSend, 2, 192);
    plain("bitmap-send-empty", Start::BitmapSend, 2, 192);

    {  // The unit's own frames while nothing runs.
        FramePeer peer;
        Recorder r(folder, Start::Idle, 0);
        r.unitSends(peer.logFrame("Boot 2.31 ready"));
        r.unitSends(peer.eraseResultFrame("0"));
        r.unitSends(peer.eraseResultFrame("Sector 3 locked"));
        r.unitSends(Frame(orlant::RS232_CMD_23, 40, "1"));
        r.unitSends(Frame(30, 41, "?"));
        save("unit-frames-idle", r);
    }
    {  // Noise, a damaged length, a bad checksum, then a good frame.
        Recorder r(folder, Start::AwaitAnswer, 0);
        Bytes noise = {0x00, 0x7E, 0x41, 0x7E, 0x7E, 0x00, 0x00, 0x58, 0x02, 0x03, 0x00, 0x01, 0x00};
        r.unitSends(noise);
        Bytes bad = Frame(orlant::RS232_CMD_LOG, 2, "checksum");
        bad[2] ^= 0x01;
        r.unitSends(bad);
        r.unitSends(Frame(orlant::RS232_CMD_LOG, 3, "Command 19: 100000"));
        save("noise-bad-length-bad-checksum", r);
    }
    {  // Two frames in one chunk while a box is open.
        Recorder r(folder, Start::Idle, 4);
        FramePeer peer;
        Bytes both = peer.eraseResultFrame("1");
        const Bytes log = peer.logFrame("erase done");
        both.insert(both.end(), log.begin(), log.end());
        r.unitSends(both);
        save("two-frames-one-chunk-box", r);
    }
    {  // The erase result mid-transfer: its box stays open while the tick
       // goes on and the answer is resent.
        FramePeer peer;
        Recorder r(folder, Start::NlecReceive, 0x0C);
        r.unitSends(peer.eraseResultFrame("Sector 3 locked"));
        r.converse(peer);
        save("nlec-receive-erase-box-ticks", r);
    }
    {  // The unit's complaints: a bad checksum, then a timeout, then the answers.
        FramePeer peer;
        Recorder r(folder, Start::SettingsReceive, 0);
        peer.complainNext(orlant::RS232_CMD_BAD_CHECKSUM);
        r.exchange(peer);
        r.exchange(peer);
        peer.complainNext(orlant::RS232_RESEND_REMOTE_TIMEOUT);
        r.converse(peer);
        save("settings-receive-complaints", r);
    }
    {  // The unit refuses: the NLEC table (8), a file (13).
        FramePeer peer;
        peer.setFaults({"", true});
        Recorder r(folder, Start::NlecSend, 0);
        r.converse(peer);
        save("nlec-send-refused", r);
        FramePeer files;
        files.setFaults({"Storage full", false});
        Recorder f(folder, Start::ProgramSend, 0);
        f.converse(files);
        save("program-send-refused", f);
    }
    {  // A lost answer: the reply timeout resends, then the session goes on.
        FramePeer peer;
        Recorder r(folder, Start::NlecReceive, 0);
        r.exchange(peer);
        r.exchange(peer);
        r.lose();
        r.tick(11);
        r.converse(peer);
        save("nlec-receive-resend", r);
    }
    {  // A silent unit: six resends and the give-up.
        Recorder r(folder, Start::ProgramReceive, 0);
        for (int i = 0; i < 7; ++i) r.tick(11);
        save("program-receive-give-up", r);
    }
    {  // A frame cut short: the byte-gap timeout drops it.
        FramePeer peer;
        Recorder r(folder, Start::BitmapSend, 0);
        const Bytes all = r.session().written();
        const Bytes answer = peer.onBytes(all.data(), all.size(), 1'000'000);
        r.unitSends(Bytes(answer.begin(), answer.begin() + 6));
        r.tick(3);
        save("bitmap-send-cut-frame", r);
    }
    {  // Stopped mid-way, then a late answer; a halt with "Send NLEC".
        FramePeer peer;
        Recorder r(folder, Start::SettingsReceive, 0);
        r.exchange(peer);
        r.exchange(peer);
        r.press(0xF0);
        r.converse(peer);
        save("settings-receive-stopped", r);
        FramePeer other;
        Recorder h(folder, Start::ProgramSend, 0);
        h.exchange(other);
        h.press(0xF1);
        h.converse(other);
        save("program-send-halted", h);
    }
}

// --- texts and command lines -------------------------------------------------

void MakeTexts() {
    const std::string nlec =
        "; NLEC table, channel 1\r\n0 0.0000\r\n250 0.0011\r\n500 0.0018\r\n750 0.0012\r\n"
        "1000 -0.0004\r\n1250 -0.0015\r\n1500 -0.0009\r\n";
    // The text reader: byte 0 the count of size bytes, the sizes, the file.
    Save("text_reader", "nlec-crlf", std::string("\x03\x7f\x02\x40", 4) + nlec);
    Save("text_reader", "nlec-lf", std::string("\x01\x05", 2) + "0 0.0000\n250 0.0011\n500 0.0018");
    Save("text_reader", "long-line", std::string("\x02\x10\xff", 3) + std::string(600, '7') + "\r\n1 2\r\n");
    Save("text_reader", "ctrl-z", std::string("\x00", 1) + "0 0.0000\r\n\x1a" "250 0.0011\r\n");
    Save("text_reader", "lone-cr-and-zero", std::string("\x01\x03", 2) + std::string("a\rb\r\r\n\0zz\nend\r", 15));

    // Bitmaps as the maker's tools write them.
    Save("bitmap_text", "logo",
         "/* logo 16 x 8 */\r\n0x00, 0x00, 0x3C, 0x3C, 0x42, 0x42, 0x81, 0x81,\r\n"
         "0x81, 0x81, 0x42, 0x42, 0x3C, 0x3C, 0x00, 0x00\r\n");
    Save("bitmap_text", "mixed-case", "0x1F, 0xa0, 0XFF\n0x1, 0x2\nx00 xff xFg\nx7");
    Save("bitmap_text", "split-value", "0x\n1F\n0xab,0xcd\n");
    Save("bitmap_text", "long-line", std::string(1020, ' ') + "0x12, 0x34\n");

    // The settings file: bytes 0-3 a value, byte 4 which section and name.
    const std::string head("\x07\x00\x00\x00\x00", 5);
    Save("settings_text", "port-and-devices",
         head + "[SOFTWARE\\Kestrum\\DalvoCommPort]\nPortId=2\n\n"
                "[SOFTWARE\\Kestrum\\DalvoCommPort\\Devices]\nCom1=/dev/ttyUSB0\nCom2=/dev/ttyACM0\n");
    Save("settings_text", "comments-crlf",
         std::string("\xff\xff\xff\xff\x11", 5) +
             "# written by hand\r\n; another comment\r\n[SOFTWARE\\Kestrum\\DalvoCommPort]\r\n"
             "  PortId = -1  \r\n");
    Save("settings_text", "faulty-lines",
         std::string("\x03\x00\x00\x00\x21", 5) +
             "PortId=1\n[SOFTWARE\\Kestrum\\DalvoCommPort\nPortId=x\n[SOFTWARE\\Kestrum\\DalvoCommPort]\n"
             "PortId=abc\nPortId=3\nno value here\n[SOFTWARE\\Kestrum\\DalvoCommPort\\Devices]\n"
             "Com0=/dev/null\nCom3=\nCom4=/dev/ttyS3\n");
    Save("settings_text", "empty", head);
    Save("settings_text", "no-section", std::string("\x01\x00\x00\x00\x00", 5) + "[Other]\nName=5\n");

    // Command lines: byte 0 the program (0 orlant-download, 1 orlant-cli).
    const auto line = [](uint8_t program, const std::vector<std::string>& args) {
        std::string bytes(1, static_cast<char>(program));
        for (const std::string& arg : args) bytes += arg + std::string(1, '\0');
        return bytes;
    };
    Save("command_line", "download-help", line(0, {"--help"}));
    Save("command_line", "download-ports",
         line(0, {"--port", "1=/dev/ttyUSB0", "--port=2=/dev/ttyACM0", "--log-file=session.log"}));
    Save("command_line", "download-simulate",
         line(0, {"--simulate-auto", "57600", "--simulate-time-scale=20", "--simulate-on"}));
    Save("command_line", "cli-nlec-send",
         line(1, {"--simulate-on", "--com", "2", "nlec", "send", "table.txt"}));
    Save("command_line", "cli-get-program", line(1, {"--json", "get", "program", "PART7", "p.bin"}));
    Save("command_line", "cli-download",
         line(1, {"--port=1=/dev/ttyUSB0", "download", "bootloader", "--baud", "57600", "--no-wait"}));
    Save("command_line", "cli-monitor", line(1, {"--quiet", "--trace", "monitor", "--seconds=5"}));
    Save("command_line", "cli-erase", line(1, {"--yes", "--simulate-auto=menu", "erase"}));
    Save("command_line", "cli-refused", line(1, {"send", "firmware", "x.bin", "--com=300"}));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_make_corpus FOLDER\n";
        return 2;
    }
    g_out = argv[1];
    const std::string folder = orlant::fuzz::MakeSessionFolder();
    if (folder.empty()) {
        std::cerr << "no temporary folder for the sessions\n";
        return 1;
    }
    MakeFrames(folder);
    MakeTexts();
    std::cout << g_files << " seeds in " << g_out << "\n";
    return 0;
}
