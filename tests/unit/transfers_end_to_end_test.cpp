// Every service transfer, both ways, against the simulated readout over its
// simulated line at 38 400 baud (sped up): files come back byte for byte,
// the unit's refusals end in the kind's failure, and a line that damages
// and loses bytes never leaves a transfer hanging.
#include <gtest/gtest.h>

#include <unistd.h>

#include <random>

#include "platform/ids.h"
#include "sim/unit_files.h"
#include "support/sim_shell.h"
#include "support/test_files.h"

namespace orlant {
namespace {

using test::ReadFile;
using test::WriteFile;

std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

class TransfersEndToEnd : public test::SimShellFixture {
protected:
    TransfersEndToEnd() : SimShellFixture(20) {
        dir = ::testing::TempDir() + "e2e-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        EXPECT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    }
    ~TransfersEndToEnd() override {
        [[maybe_unused]] int ignored = std::system(("rm -rf '" + dir + "'").c_str());
    }
    // Presses a service button with its file (and the program's name) and
    // waits for the transfer's end; returns how it ended.
    TransferOutcome run(int id, const std::string& path, const std::string& name = {},
                        int realSeconds = 20) {
        window.fileAnswers.push_back(path);
        if (id == ID_RECEIVE_PROGRAM) window.textAnswers.push_back(name);
        window.boxes.clear();
        shell->onCommand(id);
        const TransferContext& c = shell->transfers().context;
        EXPECT_TRUE(runUntil([&] { return c.active == 0; }, realSeconds)) << "a hang";
        return c.outcome;
    }
    std::string lastBox() { return window.boxes.empty() ? "" : window.boxes.back().text; }

    std::string dir;
};

TEST_F(TransfersEndToEnd, SettingsAndProgramsRoundTripByteForByte) {
    for (size_t size : {0u, 1u, 128u, 129u, 300u, 65536u}) {
        SCOPED_TRACE(size);
        const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
        WriteFile(dir + "out.bin", bytes);
        ASSERT_EQ(run(ID_SEND_SETTINGS, dir + "out.bin"), TransferOutcome::Completed);
        EXPECT_EQ(lastBox(), "Transfer of settings sucessfully completed.");
        ASSERT_EQ(run(ID_RECEIVE_SETTINGS, dir + "back.bin"), TransferOutcome::Completed);
        EXPECT_EQ(lastBox(), "Transfer of settings sucessfully completed.");
        EXPECT_EQ(ReadFile(dir + "back.bin"), bytes);
    }
    // A program is kept under the name on its first line.
    const std::string program = "MYPROG\nG0 X1\n" + RandomBytes(200, 7);
    WriteFile(dir + "prog.bin", program);
    ASSERT_EQ(run(ID_SEND_PROGRAM, dir + "prog.bin"), TransferOutcome::Completed);
    ASSERT_EQ(run(ID_RECEIVE_PROGRAM, dir + "prog.back", "MYPROG"), TransferOutcome::Completed);
    EXPECT_EQ(lastBox(), "Transfer of program sucessfully completed.");
    EXPECT_EQ(ReadFile(dir + "prog.back"), program);
}

TEST_F(TransfersEndToEnd, NlecTablesRoundTripWithCrLfLineEnds) {
    std::string big;
    for (int i = 0; big.size() <= 70000; ++i) big += "line " + std::to_string(i) + " 0.125 1.5\r\n";
    struct Case {
        const char* name;
        std::string sent;
        std::string fetched;
    };
    const Case cases[] = {
        {"CR LF lines", "1 0.5\r\n2 0.75\r\n", "1 0.5\r\n2 0.75\r\n"},
        {"a last line without its line end", "a\r\nb", "a\r\nb\r\n"},
        {"more than 65535 characters", big, big},
        // The unit hands lines out 512 characters at a time.
        {"a 600-character line", std::string(600, '7') + "\r\n",
         std::string(512, '7') + "\r\n" + std::string(88, '7') + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir + "t.txt", c.sent);
        ASSERT_EQ(run(ID_NLEC_SEND_OR_HALT, dir + "t.txt", {}, 60), TransferOutcome::Completed);
        EXPECT_EQ(lastBox().rfind("NLEC Transfer completed in ", 0), 0u) << lastBox();
        ASSERT_EQ(run(ID_NLEC_RECEIVE, dir + "back.txt", {}, 60), TransferOutcome::Completed);
        EXPECT_EQ(ReadFile(dir + "back.txt"), c.fetched);
    }
}

TEST_F(TransfersEndToEnd, TheUnitsRefusalsEndInTheKindsFailure) {
    WriteFile(dir + "s.bin", "settings");
    readout->setPeerFaults(sim::PeerFaults{"Storage full", true});
    EXPECT_EQ(run(ID_SEND_SETTINGS, dir + "s.bin"), TransferOutcome::Refused);
    EXPECT_EQ(lastBox(), "Settings transfer failure.");
    EXPECT_TRUE(window.logged("Storage full"));
    EXPECT_EQ(run(ID_NLEC_SEND_OR_HALT, dir + "s.bin"), TransferOutcome::Refused);
    EXPECT_TRUE(window.logged("NLEC Transfer error."));
    readout->setPeerFaults({});
    // The file fetched into is left as it was, and nothing else is made.
    const std::string precious = RandomBytes(300, 5);
    WriteFile(dir + "p.bin", precious);
    EXPECT_EQ(run(ID_RECEIVE_PROGRAM, dir + "p.bin", "NOSUCH"), TransferOutcome::Refused);
    EXPECT_EQ(lastBox(), "Program transfer failure.");
    EXPECT_EQ(ReadFile(dir + "p.bin"), precious);
    EXPECT_EQ(test::Listing(dir), (std::vector<std::string>{"p.bin", "s.bin"}));
}

TEST_F(TransfersEndToEnd, ASilentUnitEndsTheTransferAtTheRetryLimit) {
    sim::FaultSettings silent;
    silent.silent = true;
    readout->setFaults(silent);
    EXPECT_EQ(run(ID_RECEIVE_SETTINGS, dir + "s.bin"), TransferOutcome::RetryLimit);
    EXPECT_EQ(lastBox(), "Binary Test transfer failure. Retry count exceeded.");
    EXPECT_EQ(shell->transfers().context.retryCount, 6);
    EXPECT_TRUE(test::Listing(dir).empty()) << "nothing came: no file is made";
}

// A unit that answers later than the reply timeout: every frame is resent
// and the unit answers both, so a second copy of each answer arrives after
// the next frame went out. Each copy must be dropped, never taken for the
// newer frame's answer (which doubled NLEC lines and cut files short).
TEST_F(TransfersEndToEnd, AnswersRepeatedForResentFramesAreTakenOnce) {
    sim::FaultSettings late;
    late.answerDelayUs = 700'000;
    readout->setFaults(late);
    const std::string table = "1 0.5\r\n2 0.75\r\n3 1.0\r\n4 1.25\r\n";
    WriteFile(dir + "t.txt", table);
    ASSERT_EQ(run(ID_NLEC_SEND_OR_HALT, dir + "t.txt", {}, 60), TransferOutcome::Completed);
    ASSERT_EQ(run(ID_NLEC_RECEIVE, dir + "back.txt", {}, 60), TransferOutcome::Completed);
    EXPECT_EQ(ReadFile(dir + "back.txt"), table);
    EXPECT_GT(shell->transfers().context.retryCount, 0) << "the answers were not late";

    const std::string bytes = RandomBytes(300, 11);
    WriteFile(dir + "out.bin", bytes);
    ASSERT_EQ(run(ID_SEND_SETTINGS, dir + "out.bin", {}, 60), TransferOutcome::Completed);
    ASSERT_EQ(run(ID_RECEIVE_SETTINGS, dir + "back.bin", {}, 60), TransferOutcome::Completed);
    EXPECT_EQ(ReadFile(dir + "back.bin"), bytes);
    // A fetch right after another ends on its own end, not on the copy of
    // the last one's.
    ASSERT_EQ(run(ID_RECEIVE_PROGRAM, dir + "p.bin", "NOSUCH", 60), TransferOutcome::Refused);
    EXPECT_EQ(lastBox(), "Program transfer failure.");
}

// A unit that answers 600 ms late answers each frame twice (once for the
// frame, once for its resend), and the second answer to a transfer's last
// frame arrives while the next transfer waits for the answer to its first.
// Two files with the same byte sum make such a late "end" answer look like
// the next send's own. Each transfer must end with the unit holding what
// was sent (or the file holding what the unit has), never on an answer to
// an earlier frame.
TEST_F(TransfersEndToEnd, LateAnswersNeverEndALaterTransfer) {
    sim::FaultSettings late;
    late.answerDelayUs = 600'000;
    readout->setFaults(late);
    const std::string table = "1 0.5\r\n2 0.75\r\n";
    WriteFile(dir + "a.bin", "AB");
    WriteFile(dir + "b.bin", "BA");  // the same sum as "AB"
    WriteFile(dir + "t.txt", table);
    const auto unitSettings = [&] {
        const sim::FileBytes& kept = readout->files().settings;
        return std::string(kept.begin(), kept.end());
    };
    struct Step {
        int id;
        const char* file;
    };
    const std::vector<Step> steps = {
        {ID_SEND_SETTINGS, "a.bin"},    {ID_SEND_SETTINGS, "b.bin"},
        {ID_RECEIVE_SETTINGS, "x.bin"}, {ID_NLEC_SEND_OR_HALT, "t.txt"},
        {ID_RECEIVE_SETTINGS, "y.bin"}, {ID_SEND_SETTINGS, "a.bin"},
        {ID_NLEC_RECEIVE, "n.txt"},     {ID_SEND_SETTINGS, "b.bin"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.id) + " " + step.file);
        const std::string path = dir + step.file;
        ASSERT_EQ(run(step.id, path, {}, 60), TransferOutcome::Completed) << lastBox();
        if (step.id == ID_SEND_SETTINGS) {
            EXPECT_EQ(unitSettings(), ReadFile(path));
        } else if (step.id == ID_RECEIVE_SETTINGS) {
            EXPECT_EQ(ReadFile(path), unitSettings());
        } else if (step.id == ID_NLEC_RECEIVE) {
            EXPECT_EQ(ReadFile(path), table);
        }
    }
}

// A line that damages one byte in a hundred and loses one in two hundred,
// both ways: every transfer ends, each either whole or with its kind's
// failure, none hanging.
TEST_F(TransfersEndToEnd, ANoisyLineNeverLeavesATransferHanging) {
    sim::FaultSettings noisy;
    noisy.toUnit = {200, 100};
    noisy.fromUnit = {200, 100};
    readout->setFaults(noisy);
    WriteFile(dir + "out.bin", RandomBytes(1000, 3));
    WriteFile(dir + "t.txt", "1 0.5\r\n2 0.75\r\n3 1.0\r\n");
    // Each end is either whole or reported; 128-byte chunks rarely pass
    // such a line, short frames mostly do.
    int completed = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        for (int id : {ID_SEND_SETTINGS, ID_RECEIVE_SETTINGS, ID_NLEC_SEND_OR_HALT, ID_NLEC_RECEIVE}) {
            const std::string path = dir + (id == ID_SEND_SETTINGS ? "out.bin"
                                            : id == ID_RECEIVE_SETTINGS ? "back.bin"
                                            : id == ID_NLEC_SEND_OR_HALT ? "t.txt" : "back.txt");
            const TransferOutcome outcome = run(id, path);
            ASSERT_NE(outcome, TransferOutcome::Running);
            if (outcome != TransferOutcome::Completed) {
                EXPECT_FALSE(window.boxes.empty()) << "a failure is reported";
                continue;
            }
            ++completed;
            if (id == ID_RECEIVE_SETTINGS) {
                const sim::FileBytes& kept = readout->files().settings;
                EXPECT_EQ(ReadFile(path), std::string(kept.begin(), kept.end()));
            } else if (id == ID_NLEC_RECEIVE) {
                std::string table;  // the unit's table as the file has it
                for (char c : readout->files().nlec) table += c == '\n' ? std::string("\r\n") : std::string(1, c);
                EXPECT_EQ(ReadFile(path), table);
            }
        }
    }
    EXPECT_GT(completed, 0) << "resends get short frames through";
}

}  // namespace
}  // namespace orlant
