// The event log list as the windows on a screen keep it: lines from other
// threads waiting for the batch timer, the indices every call counts, the
// oldest lines dropped across the list and the waiting lines, the line to
// scroll to once it shows, and a reset. Run over a list control that only
// records what it is told, so no window is needed.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/batched_log_list.h"

namespace orlant {
namespace {

// A list control as a window has one: its lines, the lines the operator
// selected (they move with their lines), the line scrolled to, the timer.
struct RecordedList {
    std::vector<std::string> lines;
    std::set<std::string> selected;
    int top = -1;  // the line last scrolled to the top
    bool timer = false;
    int timerStarts = 0;
    int appends = 0;
};

BatchedLogList::ListControl Recording(RecordedList& list) {
    BatchedLogList::ListControl control;
    control.append = [&list](const std::vector<std::string>& more) {
        ++list.appends;
        list.lines.insert(list.lines.end(), more.begin(), more.end());
    };
    control.scrollTo = [&list](int index) {
        ASSERT_GE(index, 0);
        ASSERT_LT(index, static_cast<int>(list.lines.size())) << "scrolled to a line the list lacks";
        list.top = index;
    };
    control.dropFront = [&list](int count) {
        ASSERT_GT(count, 0);
        ASSERT_LE(count, static_cast<int>(list.lines.size())) << "dropped more than the list holds";
        for (int i = 0; i < count; ++i) list.selected.erase(list.lines[static_cast<size_t>(i)]);
        list.lines.erase(list.lines.begin(), list.lines.begin() + count);
    };
    control.clear = [&list] {
        list.lines.clear();
        list.selected.clear();
    };
    control.batchTimer = [&list](bool run) {
        if (run) ++list.timerStarts;  // a restart would hold a flood back
        list.timer = run;
    };
    return control;
}

// The log part of a window over that list.
class RecordingList : public RecordedList, public BatchedLogList {
public:
    RecordingList() : BatchedLogList(Recording(*this)) {}
    void fire() { logShowBatch(); }
    const PendingLog& pending() const { return pendingLog(); }
    std::vector<int> logSelection() const override { return {}; }
    void setStatus(const std::string&) override {}
};

// One call on the log, as the core makes them, or the timer firing.
struct Step {
    enum Kind { Add, Batched, Fire, Top, Drop, Reset } kind;
    std::string line;  // Add, Batched
    int number = 0;    // Top: the index; Drop: the count
};
Step add(std::string line) { return {Step::Add, std::move(line)}; }
Step batched(std::string line) { return {Step::Batched, std::move(line)}; }
Step fire() { return {Step::Fire, {}}; }
Step top(int index) { return {Step::Top, {}, index}; }
Step drop(int count) { return {Step::Drop, {}, count}; }
Step reset() { return {Step::Reset, {}}; }

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> indices;          // what each Add and Batched returned, in order
    std::vector<std::string> shown;    // the list control's lines at the end
    int count;                         // logCount() at the end
    int top;                           // the line last scrolled to (-1: none)
    bool timer;                        // the batch timer runs at the end
};

const Case kCases[] = {
    {"batched lines wait for the timer and are counted at once",
     {add("a"), batched("b"), batched("c")}, {0, 1, 2}, {"a"}, 3, -1, true},
    {"the timer shows them together",
     {batched("a"), batched("b"), fire()}, {0, 1}, {"a", "b"}, 2, -1, false},
    {"a line of the window thread goes in after the waiting ones",
     {batched("a"), add("b"), batched("c")}, {0, 1, 2}, {"a", "b"}, 3, -1, true},
    {"dropping takes shown lines first, then waiting ones",
     {add("a"), add("b"), add("c"), batched("d"), batched("e"), drop(4), fire()},
     {0, 1, 2, 3, 4}, {"e"}, 1, -1, false},
    {"dropping fewer than are shown leaves the waiting lines",
     {add("a"), add("b"), batched("c"), drop(1), fire()}, {0, 1, 2}, {"b", "c"}, 2, -1, false},
    {"dropping more than there are empties both",
     {add("a"), batched("b"), drop(5), fire()}, {0, 1}, {}, 0, -1, false},
    {"dropping none or a negative count drops nothing",
     {add("a"), batched("b"), drop(0), drop(-3), fire()}, {0, 1}, {"a", "b"}, 2, -1, false},
    {"indices after a drop count from the new front",
     {add("a"), add("b"), batched("c"), drop(2), add("d"), batched("e")},
     {0, 1, 2, 1, 2}, {"c", "d"}, 3, -1, true},
    {"a shown line is scrolled to at once",
     {add("a"), add("b"), top(1)}, {0, 1}, {"a", "b"}, 2, 1, false},
    {"a waiting line is scrolled to once it shows",
     {add("a"), batched("b"), batched("c"), top(2), fire()}, {0, 1, 2}, {"a", "b", "c"}, 3, 2,
     false},
    {"the line to scroll to moves up with the drops",
     {add("a"), add("b"), batched("c"), batched("d"), top(3), drop(3), fire()},
     {0, 1, 2, 3}, {"d"}, 1, 0, false},
    {"drops that take the line to scroll to leave the scroll as it was",
     {add("a"), batched("b"), top(1), drop(2), fire()}, {0, 1}, {}, 0, -1, false},
    {"asking for a line not in the log forgets the waiting one",
     {add("a"), batched("b"), top(1), top(7), fire()}, {0, 1}, {"a", "b"}, 2, -1, false},
    {"a window-thread line shows the waiting one it was asked to scroll to",
     {add("a"), batched("b"), top(1), add("c")}, {0, 1, 2}, {"a", "b", "c"}, 3, 1, false},
    {"a reset forgets the waiting lines and the scroll, and stops the timer",
     {add("a"), batched("b"), top(1), reset(), fire()}, {0, 1}, {}, 0, -1, false},
    {"after a reset the next line is line 0 and starts the timer again",
     {batched("a"), reset(), batched("b")}, {0, 0}, {}, 1, -1, true},
};

TEST(BatchedLogListTest, EachCallAsTheCoreMakesIt) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RecordingList list;
        std::vector<int> indices;
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::Add: indices.push_back(list.logAdd(step.line)); break;
            case Step::Batched: indices.push_back(list.logAddBatched(step.line)); break;
            case Step::Fire: list.fire(); break;
            case Step::Top: list.logSetTop(step.number); break;
            case Step::Drop: list.logRemoveOldest(step.number); break;
            case Step::Reset: list.logReset(); break;
            }
        }
        EXPECT_EQ(indices, c.indices);
        EXPECT_EQ(list.lines, c.shown);
        EXPECT_EQ(list.logCount(), c.count);
        EXPECT_EQ(list.top, c.top);
        EXPECT_EQ(list.timer, c.timer);
    }
}

TEST(BatchedLogListTest, AFloodIsOneTimerAndOneAppendPerBatch) {
    RecordingList list;
    for (int i = 0; i < 1000; ++i) list.logAddBatched("RAW_DATA: " + std::to_string(i));
    EXPECT_EQ(list.timerStarts, 1);
    EXPECT_EQ(list.appends, 0);
    list.fire();
    EXPECT_EQ(list.appends, 1);
    EXPECT_EQ(list.lines.size(), 1000u);
    list.fire();  // a timer that fires with nothing waiting adds nothing
    EXPECT_EQ(list.appends, 1);
    list.logAddBatched("next");
    EXPECT_EQ(list.timerStarts, 2);
}

TEST(BatchedLogListTest, SelectedLinesThatStayStaySelectedAfterADrop) {
    RecordingList list;
    for (const char* line : {"a", "b", "c", "d"}) list.logAdd(line);
    list.selected = {"b", "d"};
    list.logAddBatched("e");
    list.logRemoveOldest(2);  // the list loses a and b and keeps the rest in place
    EXPECT_EQ(list.selected, std::set<std::string>{"d"});
    EXPECT_EQ(list.lines, (std::vector<std::string>{"c", "d"}));
}

TEST(BatchedLogListTest, AWaitingLineIsReadBackByItsIndex) {
    RecordingList list;
    list.logAdd("shown");
    list.logAddBatched("first waiting");
    list.logAddBatched("second waiting");
    const PendingLog& log = list.pending();
    EXPECT_EQ(log.waitingLine(0), nullptr) << "a shown line is the control's to read";
    ASSERT_NE(log.waitingLine(1), nullptr);
    EXPECT_EQ(*log.waitingLine(1), "first waiting");
    EXPECT_EQ(*log.waitingLine(2), "second waiting");
    EXPECT_EQ(log.waitingLine(3), nullptr);
    EXPECT_EQ(log.waitingLine(-1), nullptr);
    list.logRemoveOldest(2);
    ASSERT_NE(log.waitingLine(0), nullptr);
    EXPECT_EQ(*log.waitingLine(0), "second waiting");
}

}  // namespace
}  // namespace orlant
