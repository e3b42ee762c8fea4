// The termios back end over a pseudo-terminal pair (support/pty_pair.h): the
// device under test opens the slave through PosixPorts, the test plays the
// far end on the master.
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <future>
#include <numeric>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ids.h"
#include "app/shell.h"
#include "guide/raw_operation.h"
#include "platform/posix/posix_ports.h"
#include "platform/posix/system_error.h"
#include "platform/posix/termios_settings.h"
#include "support/error_kind.h"
#include "support/fake_serial.h"
#include "support/fake_window.h"
#include "support/manual_clock.h"
#include "support/memory_resources.h"
#include "support/pty_pair.h"
#include "support/shell_fixture.h"

namespace orlant {
namespace {

using namespace std::chrono_literals;

// Bounds every wait on another thread or on the kernel, so that a fault
// fails the test instead of hanging it. Nothing is asserted about timing.
constexpr auto kBound = 10s;

const LineSettings kProgramLine{38400, 8, LINE_PARITY_ODD, STOPBITS_ONE, 0};

using test::PtyPair;

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

template <typename T>
bool ready(std::future<T>& result) {
    return result.wait_for(kBound) == std::future_status::ready;
}

class TermiosPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(pty.slavePath.empty());
        ports = std::make_unique<PosixPorts>(PortPaths{{1, pty.slavePath}});
    }
    std::shared_ptr<SerialDevice> openConfigured(const LineSettings& line = kProgramLine) {
        OpenResult opened = ports->open(1);
        EXPECT_TRUE(opened.device) << opened.error.text();
        if (!opened.device) return nullptr;
        EXPECT_FALSE(opened.device->configure(line).isError());
        return opened.device;
    }

    PtyPair pty;
    std::unique_ptr<PosixPorts> ports;
};

// --- the line ---------------------------------------------------------------

struct LineCase {
    LineSettings line;
    speed_t speed;
    tcflag_t cflagsOn, cflagsOff, iflagsOn, iflagsOff;
};

TEST_F(TermiosPortTest, ConfigureSetsTheFlagsAPseudoTerminalKeeps) {
    // A pseudo-terminal forces CS8 and drops PARENB whatever is asked, so
    // those two are checked on the flag builder below instead.
    const LineCase cases[] = {
        {kProgramLine, B38400, CS8 | PARODD | CLOCAL | CREAD, CSTOPB | CRTSCTS, INPCK | IGNPAR,
         IXON | IXOFF | PARMRK | ICRNL | ISTRIP},
        {{115200, 8, LINE_PARITY_EVEN, STOPBITS_TWO, 0}, B115200, CSTOPB | CLOCAL, PARODD | CRTSCTS,
         INPCK, IXON},
        {{9600, 8, LINE_PARITY_NONE, STOPBITS_ONE, PORT_CTS_FLOW | PORT_XONXOFF}, B9600, CRTSCTS,
         PARODD | CSTOPB, IXON | IXOFF | IGNPAR, INPCK},
    };
    auto device = openConfigured();
    ASSERT_TRUE(device);
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line.baud);
        ASSERT_FALSE(device->configure(c.line).isError());
        const termios t = pty.line();
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & c.cflagsOn, c.cflagsOn);
        EXPECT_EQ(t.c_cflag & c.cflagsOff, 0u);
        EXPECT_EQ(t.c_iflag & c.iflagsOn, c.iflagsOn);
        EXPECT_EQ(t.c_iflag & c.iflagsOff, 0u);
        // Raw: no line editing, echo, signals or output processing.
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(t.c_cc[VMIN], 0);
        EXPECT_EQ(t.c_cc[VTIME], 0);
        EXPECT_EQ(device->settings().baud, c.line.baud);
        EXPECT_EQ(device->settings().parity, c.line.parity);
    }
}

TEST(TermiosSettingsTest, BuildsParityByteSizeAndStopBits) {
    struct Case {
        LineSettings line;
        tcflag_t cflags;  // of CSIZE | PARENB | PARODD | CMSPAR | CSTOPB
    };
    const Case cases[] = {
        {kProgramLine, CS8 | PARENB | PARODD},
        {{38400, 7, LINE_PARITY_EVEN, STOPBITS_ONE, 0}, CS7 | PARENB},
        {{38400, 8, LINE_PARITY_NONE, STOPBITS_TWO, 0}, CS8 | CSTOPB},
        {{38400, 8, LINE_PARITY_MARK, STOPBITS_ONE, 0}, CS8 | PARENB | CMSPAR | PARODD},
        {{38400, 6, LINE_PARITY_SPACE, STOPBITS_ONE, 0}, CS6 | PARENB | CMSPAR},
        {{300, 5, LINE_PARITY_NONE, STOPBITS_ONE_HALF, 0}, CS5 | CSTOPB},
    };
    for (const Case& c : cases) {
        termios t{};
        t.c_cflag = PARENB | CSTOPB | CS5;  // what an earlier line may have left
        ASSERT_FALSE(applyLineSettings(c.line, t).isError());
        EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), c.cflags)
            << int(c.line.byteSize) << " bits, parity " << int(c.line.parity);
        EXPECT_EQ(t.c_iflag & INPCK, c.line.parity == LINE_PARITY_NONE ? 0u : tcflag_t{INPCK});
    }
}

TEST(TermiosSettingsTest, SpeedsConvertBothWays) {
    for (uint32_t baud : {300u, 9600u, 38400u, 57600u, 115200u, 230400u}) {
        EXPECT_NE(termiosSpeed(baud), B0) << baud;
        EXPECT_EQ(baudOfTermiosSpeed(termiosSpeed(baud)), baud);
    }
    EXPECT_EQ(termiosSpeed(14400), B0);
    EXPECT_EQ(baudOfTermiosSpeed(B0), 0u);
}

TEST(TermiosSettingsTest, RefusesWhatTheLineCannotDoAndLeavesItAlone) {
    struct Case {
        LineSettings line;
        int error;  // the system's code, for the text: each is Invalid
    };
    const Case cases[] = {
        {{14400, 8, LINE_PARITY_ODD, STOPBITS_ONE, 0}, EINVAL},
        {{0, 8, LINE_PARITY_ODD, STOPBITS_ONE, 0}, EINVAL},
        {{38400, 9, LINE_PARITY_ODD, STOPBITS_ONE, 0}, EINVAL},
        {{38400, 4, LINE_PARITY_ODD, STOPBITS_ONE, 0}, EINVAL},
        {{38400, 8, 5, STOPBITS_ONE, 0}, EINVAL},
        {{38400, 8, LINE_PARITY_ODD, STOPBITS_ONE_HALF, 0}, EINVAL},
        {{38400, 8, LINE_PARITY_ODD, 3, 0}, EINVAL},
        {{38400, 8, LINE_PARITY_ODD, STOPBITS_ONE, 8}, EINVAL},
        {{38400, 8, LINE_PARITY_ODD, STOPBITS_ONE, PORT_DSR_FLOW}, ENOTSUP},
    };
    for (const Case& c : cases) {
        termios t{};
        t.c_cflag = CS7 | CREAD;
        const termios before = t;
        const SysError error = applyLineSettings(c.line, t);
        EXPECT_EQ(error.kind(), ErrorKind::Invalid) << c.line.baud;
        EXPECT_EQ(error.text(), systemErrorText(c.error)) << c.line.baud;
        EXPECT_EQ(t.c_cflag, before.c_cflag);
        EXPECT_EQ(cfgetospeed(&t), cfgetospeed(&before));
    }
}

TEST_F(TermiosPortTest, SetBaudChangesOnlyTheSpeed) {
    auto device = openConfigured();
    ASSERT_TRUE(device);
    const termios before = pty.line();
    ASSERT_FALSE(device->setBaud(115200).isError());
    termios after = pty.line();
    EXPECT_EQ(cfgetospeed(&after), B115200);
    // Everything but the speed as it was.
    cfsetispeed(&after, cfgetispeed(&before));
    cfsetospeed(&after, cfgetospeed(&before));
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    const LineSettings kept = device->settings();
    EXPECT_EQ(kept.baud, 115200u);
    EXPECT_EQ(kept.byteSize, 8);
    EXPECT_EQ(kept.parity, LINE_PARITY_ODD);
    EXPECT_EQ(kept.stopBits, STOPBITS_ONE);

    EXPECT_EQ(device->setBaud(14400).kind(), ErrorKind::Invalid);
    const termios unchanged = pty.line();
    EXPECT_EQ(cfgetospeed(&unchanged), B115200);
    EXPECT_EQ(device->settings().baud, 115200u);
}

// --- opening ----------------------------------------------------------------

TEST_F(TermiosPortTest, ASecondOpenOfAHeldPortFailsUntilItIsClosed) {
    OpenResult first = ports->open(1);
    ASSERT_TRUE(first.device) << first.error.text();
    OpenResult second = ports->open(1);
    EXPECT_FALSE(second.device);
    EXPECT_EQ(second.error.kind(), ErrorKind::Busy);
    EXPECT_NE(second.advice.find(pty.slavePath), std::string::npos) << second.advice;

    first.device->close();
    OpenResult again = ports->open(1);
    EXPECT_TRUE(again.device) << again.error.text();
}

TEST_F(TermiosPortTest, OpenFailuresSayWhyAndWhatToDo) {
    char file[] = "/tmp/orlant-not-a-tty-XXXXXX";
    const int fd = mkstemp(file);
    ASSERT_GE(fd, 0);
    ::close(fd);
    struct Case {
        std::string path;
        ErrorKind kind;
        std::string text;
        std::string advice;
    };
    const Case cases[] = {
        {"/nonexistent/ttyUSB7", ErrorKind::NotFound, "No such file or directory", "--port 3=PATH"},
        {file, ErrorKind::Invalid, systemErrorText(ENOTTY), "is not a serial device"},
        {"/dev/null", ErrorKind::Invalid, systemErrorText(ENOTTY), "--port 3=PATH"},
    };
    for (const Case& c : cases) {
        PosixPorts mapped({{3, c.path}});
        OpenResult result = mapped.open(3);
        EXPECT_FALSE(result.device);
        EXPECT_EQ(result.error.kind(), c.kind) << c.path;
        EXPECT_EQ(result.error.text(), c.text) << c.path;
        EXPECT_NE(result.advice.find(c.path), std::string::npos) << result.advice;
        EXPECT_NE(result.advice.find(c.advice), std::string::npos) << result.advice;
    }
    unlink(file);
}

// The port-open box keeps its first sentence and goes on with the advice
// for the cause the platform found, the words the log (and orlant-cli)
// show: never a guess at another cause.
TEST_F(TermiosPortTest, ThePortOpenBoxGivesTheAdviceForItsCause) {
    OpenResult holder = ports->open(1);  // the port is busy: another program has it
    ASSERT_TRUE(holder.device) << holder.error.text();
    char missing[] = "/tmp/orlant-missing-XXXXXX";
    ASSERT_NE(mkdtemp(missing), nullptr);
    ASSERT_EQ(rmdir(missing), 0);
    struct Case {
        const char* cause;
        std::string path;
        std::vector<std::string> adviceHas;
    };
    const Case cases[] = {
        {"busy", pty.slavePath, {"Another program is using " + pty.slavePath}},
        {"missing",
         missing,
         {"Plug in the adapter, or name the device for Com1 with --port 1=PATH",
          "or Com1=PATH in the Devices section of the settings file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        test::FakeWindow window;
        test::ManualClock clock;
        test::RecordingDesktop desktop;
        test::MemorySettings settings;
        test::MemoryResources resources;
        PosixPorts mapped({{1, c.path}});
        Shell shell{Services{window, clock, desktop, mapped, settings, resources}};
        window.attach(&shell);
        shell.start();
        window.pump();
        ASSERT_FALSE(shell.port().isOpen());
        ASSERT_EQ(window.boxes.size(), 1u);
        const std::string& advice = window.log.back();
        for (const std::string& words : c.adviceHas) {
            EXPECT_NE(advice.find(words), std::string::npos) << advice;
        }
        EXPECT_EQ(window.boxes[0].text, "Unable to open the selected com port.  " + advice);
        window.close();
        shell.teardown();
    }
    holder.device->close();
}

TEST(PosixPortsTest, PermissionAdviceNamesTheGroupThatOwnsTheDevice) {
    // A stand-in for a device node: the advice reads only its group. Root
    // may give it any group; anyone else gives it their own.
    char node[] = "/tmp/orlant-ttyUSB-XXXXXX";
    const int fd = mkstemp(node);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const group* dialout = getgrnam("dialout");
    const gid_t gid = geteuid() == 0 && dialout != nullptr ? dialout->gr_gid : getegid();
    const group* owner = getgrgid(gid);
    if (gid == 0 || owner == nullptr || chown(node, static_cast<uid_t>(-1), gid) != 0) {
        unlink(node);
        GTEST_SKIP() << "no named group other than root to give the node";
    }
    const std::string name = owner->gr_name;
    const std::string advice = openAdvice(1, node, posixError(EACCES));
    EXPECT_EQ(advice, "Add your user to the group '" + name + "' that owns " + node +
                          " (sudo usermod -aG " + name + " $USER), then log in again.");

    // A device of root's group: joining that group is no advice to give.
    ASSERT_EQ(chown(node, static_cast<uid_t>(-1), 0), geteuid() == 0 ? 0 : -1);
    if (geteuid() == 0) {
        EXPECT_EQ(openAdvice(1, node, posixError(EPERM)),
                  "Ask your administrator for read and write access to " + std::string(node) + ".");
    }
    unlink(node);
}

TEST(PosixPortsTest, ACommandLinePathWinsOverTheUsersAndTheDefault) {
    PosixPorts ports({{1, "/dev/ttyUSB0"}}, {{1, "/dev/ttyACM0"}, {2, "/dev/ttyACM1"}});
    EXPECT_EQ(ports.describe(1), "/dev/ttyUSB0");
    EXPECT_EQ(ports.describe(2), "/dev/ttyACM1");
    EXPECT_EQ(ports.describe(3), "/dev/ttyS2");
    EXPECT_EQ(ports.describe(9), "/dev/ttyS8");
}

// --- reading ----------------------------------------------------------------

TEST_F(TermiosPortTest, ABurstOf600BytesIsReadAs511Then89) {
    auto device = openConfigured();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->readQueued(nullptr, 511), 0u);  // nothing queued: no read at all
    const std::vector<uint8_t> sent = pattern(600);
    pty.send(sent);
    ASSERT_TRUE(pty.awaitQueued(600));
    EXPECT_EQ(device->queued(), 600u);

    std::vector<uint8_t> got(1024);
    ASSERT_EQ(device->readQueued(got.data(), 511), 511u);
    ASSERT_EQ(device->readQueued(got.data() + 511, 511), 89u);
    EXPECT_EQ(device->readQueued(got.data(), 511), 0u);
    got.resize(600);
    EXPECT_EQ(got, sent);
}

TEST_F(TermiosPortTest, PurgeDropsWhatArrivedBeforeTheOpen) {
    pty.send({'s', 't', 'a', 'l', 'e'});
    ASSERT_TRUE(pty.awaitQueued(5));
    auto device = openConfigured();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->queued(), 5u);  // the open itself leaves the queue alone
    device->purge();
    EXPECT_EQ(device->queued(), 0u);

    pty.send({'Z'});
    ASSERT_EQ(device->waitReceived().kind, WaitOutcome::Received);
    uint8_t byte = 0;
    ASSERT_EQ(device->readQueued(&byte, 511), 1u);
    EXPECT_EQ(byte, 'Z');
}

TEST_F(TermiosPortTest, ModemLinesOfAPseudoTerminalAreUnreadable) {
    auto device = openConfigured();
    ASSERT_TRUE(device);
    device->raiseDtrRts();  // nothing to raise; must not fail the device
    EXPECT_EQ(device->modemStatus(), ModemStatus::Unreadable);
    pty.send({'x'});
    EXPECT_EQ(device->waitReceived().kind, WaitOutcome::Received);
}

TEST_F(TermiosPortTest, APortThatRefusesLowLatencyOpensAndCarriesBytesAllTheSame) {
    // The back end asks every port for low latency after setting the line
    // up; a pseudo-terminal, like many UART drivers, has no such setting.
    serial_struct serial{};
    if (ioctl(pty.observer, TIOCGSERIAL, &serial) == 0) {
        GTEST_SKIP() << "this kernel's pseudo-terminals take TIOCGSERIAL";
    }
    const int refusal = errno;
    EXPECT_TRUE(refusal == ENOTTY || refusal == EINVAL) << systemErrorText(refusal);

    // The open as the program makes it: purge, line settings, DTR and RTS.
    OpenResult opened;
    auto device = OpenPort(*ports, 1, LineSettings{}, opened);
    ASSERT_TRUE(device) << opened.error.text();
    EXPECT_FALSE(opened.error.isError()) << opened.error.text();
    EXPECT_FALSE(device->configure(kProgramLine).isError());
    const termios t = pty.line();
    EXPECT_EQ(cfgetospeed(&t), B38400);
    EXPECT_EQ(t.c_cflag & PARODD, tcflag_t{PARODD});

    // Neither direction counts the port as lost or stalled.
    const std::vector<uint8_t> out = pattern(138);
    const IoCount written = device->write(out.data(), out.size());
    EXPECT_EQ(written.count, out.size()) << written.error.text();
    EXPECT_FALSE(device->drain().isError());
    EXPECT_EQ(pty.receive(out.size()), out);
    const std::vector<uint8_t> in = pattern(11);
    pty.send(in);
    ASSERT_EQ(device->waitReceived().kind, WaitOutcome::Received);
    ASSERT_TRUE(pty.awaitQueued(static_cast<int>(in.size())));
    std::vector<uint8_t> got(in.size());
    ASSERT_EQ(device->readQueued(got.data(), 511), in.size());
    EXPECT_EQ(got, in);
}

// --- waiting ----------------------------------------------------------------

TEST_F(TermiosPortTest, AWaitEndsWithBytesWithWakeAndWithClose) {
    auto device = openConfigured();
    ASSERT_TRUE(device);

    auto received = std::async(std::launch::async, [&] { return device->waitReceived(); });
    EXPECT_EQ(received.wait_for(20ms), std::future_status::timeout);  // blocks on an idle line
    pty.send({0x55});
    ASSERT_TRUE(ready(received));
    EXPECT_EQ(received.get().kind, WaitOutcome::Received);
    device->purge();

    auto woken = std::async(std::launch::async, [&] { return device->waitReceived(); });
    device->wake();
    ASSERT_TRUE(ready(woken));
    EXPECT_EQ(woken.get().kind, WaitOutcome::Woken);

    auto closed = std::async(std::launch::async, [&] { return device->waitReceived(); });
    device->close();
    ASSERT_TRUE(ready(closed));
    EXPECT_EQ(closed.get().kind, WaitOutcome::Failed);
}

TEST_F(TermiosPortTest, AClosedDeviceFailsEveryCallAtOnce) {
    auto device = openConfigured();
    ASSERT_TRUE(device);
    device->close();
    device->close();  // a second close is harmless
    const uint8_t byte = 0;
    EXPECT_EQ(device->write(&byte, 1).error.kind(), ErrorKind::Invalid);
    EXPECT_EQ(device->waitReceived().kind, WaitOutcome::Failed);
    EXPECT_EQ(device->configure(kProgramLine).kind(), ErrorKind::Invalid);
    EXPECT_EQ(device->setBaud(115200).kind(), ErrorKind::Invalid);
    EXPECT_EQ(device->drain().kind(), ErrorKind::Invalid);
    EXPECT_EQ(device->queued(), 0u);
    EXPECT_EQ(device->modemStatus(), ModemStatus::Unreadable);
}

TEST_F(TermiosPortTest, ALostDeviceIsReportedOnceAndThenNotWatched) {
    auto device = openConfigured();
    ASSERT_TRUE(device);
    pty.closeMaster();  // the far end goes away, as an unplugged adapter does
    auto lost = std::async(std::launch::async, [&] { return device->waitReceived(); });
    ASSERT_TRUE(ready(lost));
    EXPECT_EQ(lost.get().kind, WaitOutcome::Lost);

    // The hung-up terminal stays readable for ever; the next wait must not
    // come back at once with it, only with wake() or close().
    auto next = std::async(std::launch::async, [&] { return device->waitReceived(); });
    EXPECT_EQ(next.wait_for(20ms), std::future_status::timeout);
    device->wake();
    ASSERT_TRUE(ready(next));
    EXPECT_EQ(next.get().kind, WaitOutcome::Woken);
}

// --- writing ----------------------------------------------------------------

TEST_F(TermiosPortTest, ALargeWriteCompletesWhileTheFarEndReads) {
    auto device = openConfigured();
    ASSERT_TRUE(device);
    // Far more than the pseudo-terminal buffers: write() must wait for room.
    const std::vector<uint8_t> sent = pattern(1 << 20);
    auto reader = std::async(std::launch::async, [&] { return pty.receive(sent.size()); });
    const IoCount written = device->write(sent.data(), sent.size());
    EXPECT_EQ(written.count, sent.size());
    EXPECT_FALSE(written.error.isError()) << written.error.text();
    ASSERT_TRUE(ready(reader));
    EXPECT_EQ(reader.get(), sent);
}

// A pseudo-terminal reports no output queue, so its drain waits for the time
// the bytes would take on a line at the port's speed; a change of speed
// waits that long too, so the far end takes the last bytes in at the speed
// they were written at. close() ends such a wait at once.
TEST_F(TermiosPortTest, APseudoTerminalDrainsInTheLinesTime) {
    using Steady = std::chrono::steady_clock;
    LineSettings line = kProgramLine;
    line.baud = 115200;
    auto device = openConfigured(line);
    ASSERT_TRUE(device);
    // 1152 bytes are 110 ms at 115 200 baud, 11 bit times a byte.
    const std::vector<uint8_t> sent = pattern(1152);
    for (const bool speedChange : {false, true}) {
        SCOPED_TRACE(speedChange ? "speed change" : "drain");
        auto reader = std::async(std::launch::async, [&] { return pty.receive(sent.size()); });
        const auto start = Steady::now();
        ASSERT_EQ(device->write(sent.data(), sent.size()).count, sent.size());
        const SysError done = speedChange ? device->setBaud(115200) : device->drain();
        EXPECT_FALSE(done.isError()) << done.text();
        EXPECT_GE(Steady::now() - start, 100ms);
        ASSERT_TRUE(ready(reader));
        EXPECT_EQ(reader.get(), sent);
    }

    // Nobody need wait out a long line time to close the port.
    const std::vector<uint8_t> more = pattern(1 << 16);  // some 6 s at 115 200
    auto reader = std::async(std::launch::async, [&] { return pty.receive(more.size()); });
    ASSERT_EQ(device->write(more.data(), more.size()).count, more.size());
    ASSERT_TRUE(ready(reader));
    auto draining = std::async(std::launch::async, [&] { return device->drain(); });
    EXPECT_EQ(draining.wait_for(50ms), std::future_status::timeout);
    device->close();
    ASSERT_TRUE(ready(draining));
    EXPECT_EQ(draining.get().kind(), ErrorKind::Invalid);
}

TEST_F(TermiosPortTest, CloseEndsAWriteNobodyReads) {
    auto device = openConfigured();
    ASSERT_TRUE(device);
    const std::vector<uint8_t> sent = pattern(1 << 20);
    auto writing = std::async(std::launch::async,
                              [&] { return device->write(sent.data(), sent.size()); });
    EXPECT_EQ(writing.wait_for(20ms), std::future_status::timeout);
    device->close();
    ASSERT_TRUE(ready(writing));
    const IoCount written = writing.get();
    EXPECT_LT(written.count, sent.size());
    EXPECT_EQ(written.error.kind(), ErrorKind::Invalid);
}

TEST_F(TermiosPortTest, AWriteToAVanishedFarEndFails) {
    auto device = openConfigured();
    ASSERT_TRUE(device);
    pty.closeMaster();
    const std::vector<uint8_t> sent = pattern(4096);
    const IoCount written = device->write(sent.data(), sent.size());
    EXPECT_EQ(written.error.kind(), ErrorKind::Gone) << written.error.text();
    EXPECT_EQ(device->waitReceived().kind, WaitOutcome::Lost);
}

// --- a far end that never reads ---------------------------------------------

TEST_F(TermiosPortTest, AWriteNobodyReadsComesBackWithWhatTheDriverTook) {
    auto device = openConfigured();
    ASSERT_TRUE(device);
    const std::vector<uint8_t> sent = pattern(1 << 20);
    auto writing = std::async(std::launch::async,
                              [&] { return device->write(sent.data(), sent.size()); });
    ASSERT_TRUE(ready(writing)) << "the write waited for room for ever";
    const IoCount first = writing.get();
    EXPECT_GT(first.count, 0u);  // the driver's buffer took its fill
    EXPECT_LT(first.count, sent.size());
    EXPECT_EQ(first.error.kind(), ErrorKind::TimedOut);
    // With the buffer full, the next write takes nothing and still returns.
    writing = std::async(std::launch::async, [&] { return device->write(sent.data(), sent.size()); });
    ASSERT_TRUE(ready(writing));
    const IoCount second = writing.get();
    EXPECT_EQ(second.count, 0u);
    EXPECT_EQ(second.error.kind(), ErrorKind::TimedOut);
}

// The whole stream through the shell: the unit (the master side) holds the
// line and never reads. The stream must end as stalled, free the port for
// the next operation and leave the speed at 38400. The manual clock jumps
// ahead on each of the worker's pauses, so the stall limit passes after a
// few bounded writes instead of ten real seconds.
TEST_F(TermiosPortTest, AStreamToAUnitThatNeverReadsEndsAsStalled) {
    test::FakeWindow window;
    test::ManualClock clock;
    test::RecordingDesktop desktop;
    test::MemorySettings settings;
    test::MemoryResources resources;
    clock.onSleep = [&clock](uint32_t ms) {
        if (ms == RAW_RETRY_PAUSE_MS) clock.advance(RAW_STALL_LIMIT_MS / 2);
    };
    {
        Shell shell{Services{window, clock, desktop, *ports, settings, resources}};
        window.attach(&shell);
        shell.start();
        window.pump();
        ASSERT_TRUE(shell.port().isOpen());
        window.log.clear();
        shell.onCommand(ID_STREAM_38400);
        // The worker posts its end (the box) and then lowers rawBusy: wait
        // for both, or the check below reads the gap between them.
        ASSERT_TRUE(window.pumpUntil(
            [&] { return !window.boxes.empty() && shell.download().rawBusy == 0; }, 60000))
            << "the stream never ended";
        ASSERT_EQ(window.log.size(), 2u);
        EXPECT_EQ(window.log[0], "Loading new software version ... (~4 min.)");
        EXPECT_EQ(window.log[1].rfind("Download stopped after ", 0), 0u) << window.log[1];
        EXPECT_NE(window.log[1].find("the port took no data for 10 seconds."), std::string::npos);
        EXPECT_EQ(window.boxes[0].icon, BoxIcon::Error);
        EXPECT_FALSE(window.stripShown);
        ASSERT_TRUE(shell.port().isOpen());
        EXPECT_EQ(shell.port().handle()->settings().baud, 38400u);
        window.close();
        shell.teardown();
    }
}

}  // namespace
}  // namespace orlant
