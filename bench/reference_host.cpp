// The reference host: the service transfers done as plainly as a host can
// do them, to measure orlant-cli against. One thread, blocking termios I/O,
// its own frame code (from docs/packet-link.md), no log, no window, no
// timer: write a frame, poll() until the unit's answer is whole, act on it,
// write the next. Only what the exchange needs: the reply timeout's resend
// (six at most), the resend the unit asks for (codes 1 and 2) and one for an
// answer with a bad checksum; a refusal (8, 13) or anything unexpected ends
// the run with exit 1.
//
// The frames are byte for byte those of orlant-cli: the same ids (1, 2, ...
// from the run's start), the same payloads ("sum" / pieces of at most 511
// characters / "1" for an NLEC send; "1" for an NLEC fetch; "kind,sum,size,",
// 128-byte chunks, "1" for a file send; "kind", "1", then "kind" for a file
// fetch), so both put the same bytes on the line.
//
//   reference_host DEVICE nlec-send FILE | nlec-get FILE
//                  | send KIND FILE | get KIND FILE
//
// KIND: 24 bitmap, 25 settings, 26 program. At the end it prints one line:
// "frames-out N bytes-out N bytes-in N resends N" (the unit's answers
// counted in whole frames, sync to payload).
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int REPLY_TIMEOUT_MS = 500;
constexpr int RESENDS_MAX = 6;
constexpr size_t PIECE_MAX = 511;
constexpr size_t CHUNK = 128;
constexpr size_t PAYLOAD_MAX = 512;

int fd = -1;
uint16_t lastId = 0;
std::vector<uint8_t> lastFrame;
unsigned long long framesOut = 0, bytesOut = 0, bytesIn = 0, resends = 0;

[[noreturn]] void die(const char* why) {
    std::fprintf(stderr, "reference_host: %s\n", why);
    std::exit(1);
}

void writeAll(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) die("write failed");
        done += static_cast<size_t>(n);
    }
    bytesOut += bytes.size();
}

void send(uint16_t command, const uint8_t* payload, size_t length) {
    const uint16_t id = ++lastId;
    uint8_t header[6] = {uint8_t(length), uint8_t(length >> 8), uint8_t(command),
                         uint8_t(command >> 8), uint8_t(id), uint8_t(id >> 8)};
    uint16_t sum = 0;
    for (uint8_t b : header) sum = uint16_t(sum + b);
    for (size_t i = 0; i < length; ++i) sum = uint16_t(sum + payload[i]);
    lastFrame = {0x7E, 0x7E, uint8_t(sum), uint8_t(sum >> 8)};
    lastFrame.insert(lastFrame.end(), header, header + 6);
    lastFrame.insert(lastFrame.end(), payload, payload + length);
    ++framesOut;
    writeAll(lastFrame);
}

void send(uint16_t command, const std::string& text) {
    send(command, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void resend() {
    ++resends;
    writeAll(lastFrame);
}

struct Answer {
    uint16_t command = 0;
    std::vector<uint8_t> payload;
};

// Bytes read past the end of an answer (none, with one frame on the line).
std::vector<uint8_t> pending;

// Reads until one whole frame has come; resends on silence, on a bad
// checksum and when the unit asks.
Answer receive() {
    int tries = 0;
    for (;;) {
        // Hunt for the sync bytes, then wait for the header and payload.
        size_t start = 0;
        while (start + 1 < pending.size() && !(pending[start] == 0x7E && pending[start + 1] == 0x7E)) {
            ++start;
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(start));
        if (pending.size() >= 10) {
            const size_t length = pending[4] | size_t{pending[5]} << 8;
            if (length > PAYLOAD_MAX) {
                pending.erase(pending.begin());  // not a frame of the unit's
                continue;
            }
            if (pending.size() >= 10 + length) {
                uint16_t sum = 0;
                for (size_t i = 4; i < 10 + length; ++i) sum = uint16_t(sum + pending[i]);
                Answer a;
                a.command = uint16_t(pending[6] | pending[7] << 8);
                a.payload.assign(pending.begin() + 10, pending.begin() + 10 + static_cast<std::ptrdiff_t>(length));
                const bool good = sum == uint16_t(pending[2] | pending[3] << 8);
                bytesIn += 10 + length;
                pending.erase(pending.begin(), pending.begin() + 10 + static_cast<std::ptrdiff_t>(length));
                if (good && a.command != 1 && a.command != 2) return a;
                if (++tries > RESENDS_MAX) die("retry count exceeded");
                resend();
                continue;
            }
        }
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, REPLY_TIMEOUT_MS);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) die("poll failed");
        if (r == 0) {
            if (++tries > RESENDS_MAX) die("retry count exceeded");
            pending.clear();
            resend();
            continue;
        }
        uint8_t buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) die("read failed");
        pending.insert(pending.end(), buffer, buffer + n);
    }
}

Answer expect(uint16_t first, uint16_t last) {
    Answer a = receive();
    if (a.command < first || a.command > last) {
        std::fprintf(stderr, "reference_host: answer %u, wanted %u..%u\n", a.command, first, last);
        std::exit(1);
    }
    return a;
}

// The unit's text: up to its first zero byte.
std::string text(const Answer& a) {
    std::string s(a.payload.begin(), a.payload.end());
    return s.substr(0, s.find('\0'));
}

long number(const Answer& a) { return std::strtol(text(a).c_str(), nullptr, 10); }

std::vector<uint8_t> readFile(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) die("cannot open the file");
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

// The table as the unit takes it: CR LF read as LF, Ctrl-Z ends it; pieces
// are lines with their LF, longer lines cut at PIECE_MAX.
std::vector<std::string> nlecPieces(const std::vector<uint8_t>& file) {
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < file.size() && file[i] != 0x1A; ++i) {
        if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') continue;
        pieces.back().push_back(static_cast<char>(file[i]));
        if (file[i] == '\n' || pieces.back().size() == PIECE_MAX) pieces.emplace_back();
    }
    if (pieces.back().empty()) pieces.pop_back();
    return pieces;
}

void nlecSend(const char* path) {
    const std::vector<std::string> pieces = nlecPieces(readFile(path));
    uint16_t sum = 0;
    for (const std::string& p : pieces)
        for (char c : p) sum = uint16_t(sum + uint8_t(c));
    send(5, std::to_string(sum));
    expect(5, 6);
    for (const std::string& p : pieces) {
        send(6, p);
        expect(5, 6);
    }
    send(7, "1");
    if (number(expect(7, 7)) != sum) die("the unit's sum differs");
}

void nlecGet(const char* path) {
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) die("cannot create the file");
    send(16, "1");
    expect(16, 16);
    for (;;) {
        send(17, "1");
        const Answer a = expect(17, 18);
        const std::string line = text(a) + "\r\n";
        std::fwrite(line.data(), 1, line.size(), out);
        if (a.command == 18) break;
    }
    if (std::fclose(out) != 0) die("cannot write the file");
}

void fileSend(const std::string& kind, const char* path) {
    const std::vector<uint8_t> bytes = readFile(path);
    uint16_t sum = 0;
    for (uint8_t b : bytes) sum = uint16_t(sum + b);
    send(10, kind + "," + std::to_string(sum) + "," + std::to_string(bytes.size()) + ",");
    expect(10, 11);
    for (size_t at = 0; at < bytes.size(); at += CHUNK) {
        send(11, bytes.data() + at, std::min(CHUNK, bytes.size() - at));
        expect(10, 11);
    }
    send(12, "1");
    if (number(expect(12, 12)) != sum) die("the unit's sum differs");
}

void fileGet(const std::string& kind, const char* path) {
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) die("cannot create the file");
    send(20, kind);
    const long size = number(expect(20, 20));
    long got = 0;
    send(21, "1");
    for (;;) {
        const Answer a = expect(21, 22);
        if (a.command == 22) break;
        std::fwrite(a.payload.data(), 1, a.payload.size(), out);
        got += static_cast<long>(a.payload.size());
        send(21, kind);
    }
    if (std::fclose(out) != 0) die("cannot write the file");
    if (got != size) die("fewer bytes than announced");
}

void openLine(const char* device) {
    fd = ::open(device, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) die("cannot open the device");
    termios t{};
    if (tcgetattr(fd, &t) != 0) die("not a terminal");
    cfmakeraw(&t);
    // The unit's line: 38 400 baud, 8 data bits, odd parity, one stop bit.
    t.c_cflag &= ~(CSIZE | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | PARENB | PARODD | CLOCAL | CREAD;
    t.c_iflag |= INPCK;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        // A pty keeps no PARENB (the C library then reports EINVAL); the
        // simulator takes PARODD alone as odd parity, as orlant-cli's
        // termios back end has it on a pty.
        t.c_cflag &= ~PARENB;
        if (tcsetattr(fd, TCSANOW, &t) != 0) die(std::strerror(errno));
    }
    tcflush(fd, TCIOFLUSH);  // nothing the unit sent earlier is an answer
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 2 ? argv[2] : "";
    const bool named = what == "send" || what == "get";
    if (argc != (named ? 5 : 4) || (!named && what != "nlec-send" && what != "nlec-get")) {
        std::fprintf(stderr,
                     "usage: reference_host DEVICE nlec-send FILE | nlec-get FILE | send KIND FILE "
                     "| get KIND FILE\n");
        return 2;
    }
    openLine(argv[1]);
    if (what == "nlec-send") nlecSend(argv[3]);
    if (what == "nlec-get") nlecGet(argv[3]);
    if (what == "send") fileSend(argv[3], argv[4]);
    if (what == "get") fileGet(argv[3], argv[4]);
    std::printf("frames-out %llu bytes-out %llu bytes-in %llu resends %llu\n", framesOut, bytesOut,
                bytesIn, resends);
    ::close(fd);
    return 0;
}
