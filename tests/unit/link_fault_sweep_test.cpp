// Exchanges with the simulated unit through the whole program (shell,
// receive thread, packet link, dispatcher) over its simulated line, with
// one byte of the unit's answer damaged or lost at every offset in turn,
// and the complaints the unit can make. Every case must end in the right
// answer after resends; none may end in a hang or a give-up. The clock runs
// ten times faster than real time, so the timeouts really happen, only
// sooner.
#include <gtest/gtest.h>


#include "platform/ids.h"
#include "sim/unit_files.h"
#include "support/sim_shell.h"

namespace orlant {
namespace {


class LinkFaultSweep : public test::SimShellFixture {
protected:
    LinkFaultSweep() {
        shell->dispatcher().handle(RS232_CMD_NLEC_GET_BEGIN, [this](const RxPacket& p) {
            answers.emplace_back(reinterpret_cast<const char*>(p.payload.data()),
                                 static_cast<size_t>(p.payloadCount));
        });
        TransferServices s = transferServices();
        BeginTransfer(s, ID_NLEC_RECEIVE, TransferReporter::NlecReporter);
    }
    // Sends the first frame of an NLEC fetch and waits for its answer, the
    // number of table lines, then lets another second of the program's time
    // pass to see that nothing else comes of it.
    void exchange(const std::string& label) {
        SCOPED_TRACE(label);
        answers.clear();
        const int32_t retriesBefore = shell->transfers().context.retryCount;
        shell->link().sendPacket(RS232_CMD_NLEC_GET_BEGIN, "1");
        ASSERT_TRUE(runUntil([&] { return !answers.empty(); })) << "no answer: a hang";
        const uint32_t settle = clock.tickMs();
        runUntil([&] { return clock.tickMs() - settle > 1000; });
        EXPECT_EQ(answers, std::vector<std::string>{expectedCount});
        EXPECT_EQ(shell->transfers().context.active, 1) << "given up";
        EXPECT_GE(shell->transfers().context.retryCount, retriesBefore + 1) << "no resend";
    }

    std::vector<std::string> answers;
    const std::string expectedCount =
        std::to_string(sim::NlecLines(readout->files().nlec, FRAME_PAYLOAD_MAX).size());
};

TEST_F(LinkFaultSweep, OneDamagedOrLostByteAnywhereInTheAnswerEndsInTheRightAnswer) {
    // The answer: sync, checksum, length, command, id, then the count.
    const size_t answerBytes = FRAME_PREFIX_BYTES + expectedCount.size();
    for (size_t offset = 0; offset < answerBytes; ++offset) {
        readout->faultNextAnswer(sim::AnswerFault::CorruptByte, offset);
        exchange("corrupt byte " + std::to_string(offset));
        readout->faultNextAnswer(sim::AnswerFault::DropByte, offset);
        exchange("drop byte " + std::to_string(offset));
    }
}

TEST_F(LinkFaultSweep, TheUnitsComplaintsAreAnsweredWithTheSameFrame) {
    for (uint16_t code : {RS232_CMD_BAD_CHECKSUM, RS232_RESEND_REMOTE_TIMEOUT}) {
        readout->complainNext(code);
        exchange("complaint " + std::to_string(code));
    }
}

TEST_F(LinkFaultSweep, ALostAnswerIsResentThoughALogTextCameFirst) {
    readout->faultNextAnswer(sim::AnswerFault::DropByte, 0);
    ASSERT_TRUE(readout->sendLog("calibrating"));
    exchange("a log text, then the answer lost");
}

}  // namespace
}  // namespace orlant
