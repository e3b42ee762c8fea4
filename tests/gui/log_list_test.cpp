// The Qt log list under a flood of lines from another thread, as the raw
// trace makes them: it stays bounded, shows the newest line, keeps the
// operator's selection when the oldest lines go, and "Save log" and "Save
// selected" write what it keeps.
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "model/event_log.h"
#include "platform/ids.h"
#include "gui_support.h"

namespace orlant::test {
namespace {

std::string lineNo(int i) { return "RAW_DATA: [" + std::to_string(i) + "]"; }

// The text of the file the last save opened in the viewer; removes it.
std::string takeSaved(RecordingDesktop& desktop) {
    if (desktop.opened.empty()) return "(nothing saved)";
    std::ifstream in(desktop.opened.back());
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(desktop.opened.back());
    return text.str();
}

using LogListWindow = QtShellFixture;

TEST_F(LogListWindow, AFloodStaysBoundedAndSaveWritesTheKeptLines) {
    startAndShow();
    window.setServicePanelShown(true);
    auto* list = qobject_cast<QListWidget*>(window.control(ID_LOG_LIST));
    ASSERT_NE(list, nullptr);
    auto click = [&](int id) { qobject_cast<QPushButton*>(window.control(id))->click(); };

    const int total = 2 * LOG_LIST_MAX_LINES + 345;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < total; ++i) AppendLogLine(shell.log(), lineNo(i));
        done = true;
    });
    int longest = 0;
    const bool finished = ProcessUntil(
        [&] {
            longest = std::max({longest, list->count(), window.logCount()});
            return done.load();
        },
        60000);
    if (!finished) {
        // Ending the window releases the worker's sends.
        window.endProgram(0);
        ProcessUntil([&] { return window.ended(); });
    }
    worker.join();
    ASSERT_TRUE(finished) << "the worker's lines were not all taken";
    // The last batch shows a moment later.
    ASSERT_TRUE(ProcessUntil([&] {
        return list->count() > 0 && list->item(list->count() - 1)->text().toStdString() ==
                                        lineNo(total - 1);
    }));
    EXPECT_LE(longest, LOG_LIST_MAX_LINES);
    const int kept = list->count();
    EXPECT_EQ(window.logCount(), kept);
    EXPECT_GT(kept, LOG_LIST_MAX_LINES - LOG_LIST_DROP_LINES);
    for (int i = 0; i < kept; ++i) {
        ASSERT_EQ(list->item(i)->text().toStdString(), lineNo(total - kept + i)) << "row " << i;
    }
    QListWidgetItem* newest = list->item(kept - 1);
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualItemRect(newest)))
        << "the newest line is in view";

    click(ID_SAVE_LOG);
    std::string all;
    for (int i = 0; i < kept; ++i) all += lineNo(total - kept + i) + "\n";
    EXPECT_EQ(takeSaved(desktop), all);

    // The operator selects a line that will go and one that will stay; the
    // next drop takes the first and moves the second up with its selection.
    const int stays = LOG_LIST_DROP_LINES + 5;
    const std::string staysText = list->item(stays)->text().toStdString();
    list->item(0)->setSelected(true);
    list->item(stays)->setSelected(true);
    const int toDrop = LOG_LIST_MAX_LINES - kept + 1;
    for (int i = 0; i < toDrop; ++i) AppendLogLine(shell.log(), "more " + std::to_string(i));
    EXPECT_EQ(list->count(), LOG_LIST_MAX_LINES + 1 - LOG_LIST_DROP_LINES);
    const auto selected = list->selectedItems();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0]->text().toStdString(), staysText);
    EXPECT_TRUE(window.logIsSelected(stays - LOG_LIST_DROP_LINES));
    EXPECT_EQ(list->item(list->count() - 1)->text().toStdString(),
              "more " + std::to_string(toDrop - 1));

    click(ID_SAVE_SELECTED);
    EXPECT_EQ(takeSaved(desktop), staysText + "\n");
}

}  // namespace
}  // namespace orlant::test
