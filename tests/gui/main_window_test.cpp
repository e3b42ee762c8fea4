// The main window as laid out from dialog template 101, with the real shell.
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>


#include <cstdlib>

#include "link/frame.h"
#include "model/event_log.h"
#include "platform/ids.h"
#include "gui_support.h"
#include "platform/qt/service_panel.h"
#include "platform/service_panel_layout.h"

namespace orlant::test {
namespace {

using qt::DialogUnits;

// Dialog units to pixels the way Windows maps a dialog rectangle: each edge
// by MulDiv with the base units, rounded half up.
Rect expectedRect(const DialogUnits& u, int x, int y, int w, int h) {
    // A horizontal dialog unit is charWidth/4 pixels; doubling the numerator and adding 4 before
    // dividing by 8 rounds half up. With charWidth 8, 7 units give (112+4)/8 = 14.
    auto mx = [&](int du) { return (du * u.charWidth * 2 + 4) / 8; };
    // A vertical unit is charHeight/8 pixels, rounded the same way. With charHeight 15, y 145
    // gives (4350+8)/16 = 272, where 145*15/8 is 271.875.
    auto my = [&](int du) { return (du * u.charHeight * 2 + 8) / 16; };
    // Right and bottom come from x+w and y+h, each rounded on its own, so a width can differ by a
    // pixel from the width rounded alone.
    return Rect{mx(x), my(y), mx(x + w), my(y + h)};
}

// Checks each edge separately and tags it with the control id, so a failure shows which edge of
// which control moved.
void expectRect(const Rect& actual, const Rect& expected, int id) {
    EXPECT_EQ(actual.left, expected.left) << "control " << id;
    EXPECT_EQ(actual.top, expected.top) << "control " << id;
    EXPECT_EQ(actual.right, expected.right) << "control " << id;
    EXPECT_EQ(actual.bottom, expected.bottom) << "control " << id;
}

using MainWindow = QtShellFixture;

// No startAndShow here: the dialog units are already measured before the window shows.
TEST_F(MainWindow, DialogFontIsArialOrItsMetricTwin) {
    // Without Arial or Liberation Sans every control lands elsewhere.
    QString family = QFontInfo(qt::DialogFont()).family();
    EXPECT_TRUE(family == "Arial" || family == "Liberation Sans")
        << family.toStdString() << " (install fonts-liberation2)";
    DialogUnits units = window.dialogUnits();
    // Every expected rectangle in these tests is derived from these two base units.
    EXPECT_EQ(units.charWidth, 8);
    EXPECT_EQ(units.charHeight, 15);
}

TEST_F(MainWindow, ShowsTheTitleAndTheTemplateLayout) {
    startAndShow();
    EXPECT_EQ(window.windowTitle().toStdString(),
              "Orlant (v1.1.0) 2 Dodi Software Download Utility");

    const DialogUnits& u = window.dialogUnits();
    Rect client = window.clientRect();
    // The whole template, 227 by 188 units, sets the client size, so its right and bottom edges
    // are the expected width and height.
    Rect whole = expectedRect(u, 0, 0, 227, 188);
    EXPECT_EQ(client.width(), whole.right);
    EXPECT_EQ(client.height(), whole.bottom);
    EXPECT_EQ(window.width(), whole.right) << "the frame is not sizeable";
    EXPECT_EQ(window.pos(), QPoint(0, 0));

    struct Placed {
        int id, x, y, w, h;
    };
    // Positions and sizes in dialog units, as the template gives them.
    const Placed placed[] = {
        {ID_CLOSE, 169, 145, 50, 14}, {ID_NEXT, 61, 145, 50, 14},  {ID_BACK, 7, 145, 50, 14},
        {ID_COM1, 7, 167, 34, 10},    {ID_COM4, 184, 167, 34, 10}, {ID_HEADING, 7, 7, 212, 18},
        {ID_TEXT2, 7, 82, 155, 40},
    };
    for (const Placed& p : placed) {
        ASSERT_NE(window.control(p.id), nullptr) << "control " << p.id;
        EXPECT_TRUE(window.control(p.id)->isVisible()) << "control " << p.id;
        expectRect(window.controlRect(p.id), expectedRect(u, p.x, p.y, p.w, p.h), p.id);
    }
}

TEST_F(MainWindow, TabOrderFollowsTheTemplate) {
    startAndShow();
    std::vector<int> order;
    QWidget* widget = window.control(ID_CLOSE);
    // Walks the focus chain from Close, at most 50 steps, until seven ids are found; widgets that
    // take no tab focus are skipped.
    for (int i = 0; i < 50 && order.size() < 7; ++i, widget = widget->nextInFocusChain()) {
        if (!(widget->focusPolicy() & Qt::TabFocus)) continue;
        // Only these seven controls are recorded, so other focusable widgets in the chain do not
        // disturb the order.
        for (int id : {ID_CLOSE, ID_COM1, ID_COM2, ID_COM3, ID_COM4, ID_NEXT, ID_BACK}) {
            if (window.control(id) == widget) order.push_back(id);
        }
    }
    EXPECT_EQ(order, (std::vector<int>{ID_CLOSE, ID_COM1, ID_COM2, ID_COM3, ID_COM4, ID_NEXT,
                                       ID_BACK}));
}

TEST_F(MainWindow, FirstPaintAppliesTheCoresFirstPage) {
    startAndShow();
    auto text = [&](int id) { return qobject_cast<QLabel*>(window.control(id))->text(); };
    EXPECT_EQ(text(ID_HEADING), "STEP 1 - Connecting the Serial Cable");
    EXPECT_EQ(text(ID_TEXT1), "Turn the Orlant power switch to the OFF position.");
    EXPECT_FALSE(window.isEnabled(ID_BACK));
    EXPECT_TRUE(window.isEnabled(ID_CLOSE));
    auto* com1Button = qobject_cast<QAbstractButton*>(window.control(ID_COM1));
    EXPECT_TRUE(com1Button->isChecked());
}

TEST_F(MainWindow, GuidePicturesAreDrawnInTheirSlots) {
    startAndShow();
    // Page 1 shows the power switch (199) in slot 1 and the cable (201) in 2.
    QImage shown = window.grab().toImage();
    // Index 0 is unused so that the slot number indexes the picture directly.
    const int pictures[] = {0, 199, 201};
    for (int slot = 1; slot <= 2; ++slot) {
        QImage picture(QStringLiteral(":/pictures/%1.png").arg(pictures[slot]));
        ASSERT_FALSE(picture.isNull()) << "picture " << pictures[slot] << " is not built in";
        QRect place = qt::ToQRect(PictureSlot(slot));
        // Only the picture's top-left part, cut to the slot's size, is compared, and both images
        // are converted to RGB32 so a difference in pixel format alone does not fail the test.
        EXPECT_EQ(shown.copy(place).convertToFormat(QImage::Format_RGB32),
                  picture.copy(0, 0, place.width(), place.height())
                      .convertToFormat(QImage::Format_RGB32))
            << "slot " << slot;
    }
}

TEST_F(MainWindow, IgnoresControlsTheLayoutLacks) {
    startAndShow();
    // Ids with no control in this layout: every setter must ignore them, and the queries report
    // disabled and an empty rectangle.
    const int absent[] = {1009, ID_OK, 1020, 9999};
    for (int id : absent) {
        window.setText(id, "x");
        window.setEnabled(id, true);
        window.setShown(id, true);
        window.resizeControl(id, 10, 10);
        window.checkRadio(id);
        EXPECT_FALSE(window.isEnabled(id)) << id;
        EXPECT_EQ(window.controlRect(id).width(), 0) << id;
    }
}

TEST_F(MainWindow, ServicePanelOpensWithF12AndTheToggle) {
    // The shell measures the list's size at start, while the panel is hidden.
    Rect listAtStart = window.controlRect(ID_LOG_LIST);
    ASSERT_GT(listAtStart.width(), 0);
    ASSERT_GT(listAtStart.height(), 0);
    startAndShow();
    int dialogHeight = window.height();
    EXPECT_FALSE(window.servicePanelShown());
    EXPECT_FALSE(window.control(ID_LOG_LIST)->isVisible());
    EXPECT_TRUE(window.serviceToggle()->isVisible());

    PressKey(&window, Qt::Key_F12);
    ASSERT_TRUE(ProcessUntil([&] { return window.control(ID_LOG_LIST)->isVisible(); }));
    EXPECT_GT(window.height(), dialogHeight);
    EXPECT_TRUE(window.serviceToggle()->isChecked());
    // The list sits below the dialog area, and the shell's resize rule,
    // run on the growth, leaves it the size it had.
    EXPECT_GE(window.controlRect(ID_LOG_LIST).top, dialogHeight);
    ProcessPending();
    // The size the shell last received is the restored dialog height, not the grown window's.
    EXPECT_EQ(procedure.lastSize.kind, SIZE_KIND_RESTORED);
    EXPECT_EQ(procedure.lastSize.height, dialogHeight);
    expectRect(window.controlRect(ID_LOG_LIST), listAtStart, ID_LOG_LIST);
    EXPECT_TRUE(window.control(ID_STATUS_LINE)->isVisible());
    for (const Command& b : panel::Buttons()) {
        ASSERT_NE(window.control(b.id), nullptr) << b.caption;
        EXPECT_TRUE(window.control(b.id)->isVisible()) << b.caption;
        // Button geometry is taken relative to the panel, which starts at dialogHeight, so
        // shifting it by that amount gives window coordinates.
        EXPECT_TRUE(window.rect().contains(window.control(b.id)->geometry().translated(0, dialogHeight)))
            << b.caption << " lies outside the window";
    }

    window.serviceToggle()->click();
    ASSERT_TRUE(ProcessUntil([&] { return !window.control(ID_LOG_LIST)->isVisible(); }));
    EXPECT_EQ(window.height(), dialogHeight);
    EXPECT_FALSE(window.serviceToggle()->isChecked());
}

TEST_F(MainWindow, ServiceButtonsReachTheShell) {
    startAndShow();
    window.setServicePanelShown(true);
    auto click = [&](int id) { qobject_cast<QPushButton*>(window.control(id))->click(); };

    auto* trace = qobject_cast<QPushButton*>(window.control(ID_RAW_TRACE));
    // One click turns tracing on and a second turns it off, and the button's checked state follows
    // each time.
    click(ID_RAW_TRACE);
    EXPECT_EQ(shell.pump().tracing(), true);
    EXPECT_TRUE(trace->isChecked()) << "the button shows that tracing is on";
    click(ID_RAW_TRACE);
    EXPECT_EQ(shell.pump().tracing(), false);
    EXPECT_FALSE(trace->isChecked());

    window.logAdd("one");
    window.logAdd("two");
    click(ID_CLEAR_LOG);
    // The clear is posted, so it happens when the loop takes it.
    EXPECT_GE(window.logCount(), 2);
    ASSERT_TRUE(ProcessUntil([&] { return window.logCount() == 0; }));

    // A port button reaches the shell too, which reopens COM1.
    qobject_cast<QAbstractButton*>(window.control(ID_COM1))->click();
    EXPECT_EQ(procedure.commands.back(), ID_COM1);
    EXPECT_EQ(ports.opened.back(), 1);
}

// Command 1003 from its button, and the unit's log text arriving through
// the receive thread, the posted frame and the dispatcher into the list.
TEST_F(MainWindow, CodeNineteenGoesOutAndTheUnitsLogTextIsListed) {
    startAndShow();
    window.setServicePanelShown(true);
    auto* button = qobject_cast<QPushButton*>(window.control(ID_SEND_CODE19));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Send code 19");
    button->click();
    // The click writes exactly one frame to the port, with id 1 and "100000" as its text.
    EXPECT_EQ(com1->written(), BuildFrame(RS232_CMD_19, 1, "100000"));

    const std::vector<uint8_t> answer = BuildFrame(RS232_CMD_LOG, 1, "Command 19: 100000");
    com1->receive(answer);
    auto* list = qobject_cast<QListWidget*>(window.control(ID_LOG_LIST));
    // The frame's checksum is read little-endian from bytes 2 and 3, and the listed line shows it
    // twice.
    const unsigned sum = answer[2] | (answer[3] << 8);
    // len=18 is the length of "Command 19: 100000".
    const QString line = QString::fromStdString("LOG:  Id=1, Cmd=3, cs=" + std::to_string(sum) + "," +
                                                std::to_string(sum) +
                                                ", len=18,  buf(18)=Command 19: 100000");
    ASSERT_TRUE(ProcessUntil([&] { return !list->findItems(line, Qt::MatchExactly).isEmpty(); }));
    // ORLANT_GRAB=PATH keeps a picture of the window for a person to look at.
    if (const char* path = std::getenv("ORLANT_GRAB")) window.grab().save(QString::fromUtf8(path));
}

TEST_F(MainWindow, LogLinesFromTheCoreLandInTheList) {
    startAndShow();
    window.setServicePanelShown(true);
    auto* list = qobject_cast<QListWidget*>(window.control(ID_LOG_LIST));
    int before = list->count();
    LogMessage(shell.log(), SysError(), "%d%% done", 100);
    LogMessage(shell.log(), SysError(ErrorKind::NotFound, "No such file or directory"), "Cannot open %s",
               "x.txt");
    // A message with a system error adds two lines: the formatted text, then the error's own text.
    ASSERT_EQ(list->count(), before + 3);
    EXPECT_EQ(list->item(before)->text(), "100% done");
    EXPECT_EQ(list->item(before + 1)->text(), "Cannot open x.txt");
    EXPECT_EQ(list->item(before + 2)->text(), "No such file or directory");

    // Enough lines to scroll: the newest stays in view.
    for (int i = 0; i < 40; ++i) AppendLogLine(shell.log(), "line " + std::to_string(i));
    // Lets the list process the queued lines and scroll before the newest line is checked for
    // visibility.
    ProcessPending();
    QListWidgetItem* last = list->item(list->count() - 1);
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualItemRect(last)));

    list->item(1)->setSelected(true);
    EXPECT_TRUE(window.logIsSelected(1));
    EXPECT_FALSE(window.logIsSelected(0));
    EXPECT_EQ(window.logLine(before), std::optional<std::string>("100% done"));
    // A row one past the end gives no line rather than failing.
    EXPECT_EQ(window.logLine(list->count()), std::nullopt);
}

TEST_F(MainWindow, MinimisingAndRestoringAreReported) {
    startAndShow();
    window.showMinimized();
    ASSERT_TRUE(ProcessUntil([&] { return procedure.lastSize.kind == SIZE_KIND_MINIMIZED; }));
    window.showNormal();
    ASSERT_TRUE(ProcessUntil([&] { return procedure.lastSize.kind == SIZE_KIND_RESTORED; }));
    // After a restore, the size reported to the shell matches the window's own size.
    EXPECT_EQ(procedure.lastSize.width, window.width());
    EXPECT_EQ(procedure.lastSize.height, window.height());
}

TEST_F(MainWindow, StatusLineShowsOneLine) {
    startAndShow();
    window.setStatus("Sending Settings...");
    EXPECT_EQ(qobject_cast<QLabel*>(window.control(ID_STATUS_LINE))->text(), "Sending Settings...");
}

TEST_F(MainWindow, ProgressStripAlongTheBottomEdge) {
    startAndShow();
    shell.strip().create(2000, StripRange::Full);
    auto strips = window.findChildren<QProgressBar*>();
    ASSERT_EQ(strips.size(), 1);
    Rect client = window.clientRect();
    // The strip sits 10 pixels in from the left, right and bottom edges and is 10 pixels tall.
    EXPECT_EQ(strips[0]->geometry(), QRect(10, client.bottom - 10, client.right - 20, 10));
    EXPECT_TRUE(strips[0]->isVisible());

    shell.strip().setPos(500);
    EXPECT_EQ(window.stripPos(), 500u);
    // 500 of a 2000 range is a quarter, whatever maximum the bar uses internally.
    EXPECT_EQ(strips[0]->value(), strips[0]->maximum() / 4);
    shell.strip().advance(5000);  // a bar keeps its position inside its range
    // Advancing 5000 past the range stops at 2000, the range's end.
    EXPECT_EQ(window.stripPos(), 2000u);

    // A second strip replaces the first; destroying leaves none.
    shell.strip().create(70000, StripRange::Short);
    EXPECT_EQ(window.findChildren<QProgressBar*>().size(), 1);
    shell.strip().destroy();
    EXPECT_TRUE(window.findChildren<QProgressBar*>().isEmpty());
}

// A port menu shows each text as it is: an "&" in an adapter's name is
// neither dropped nor made a shortcut, and the marked item and the pick
// come back as given.
TEST_F(MainWindow, APortMenuShowsItsTextsAsTheyAre) {
    startAndShow();
    const std::vector<std::string> items = {"/dev/ttyUSB0 (A&B Instruments USB-RS232, serial 7&1)",
                                            "/dev/ttyS1", "&&&"};
    std::vector<std::string> shown;
    std::vector<bool> marked;
    // Looks for the menu once it is up, reads it, then picks the third item.
    QTimer look;
    // popupMenu blocks in the menu's own loop, so a 10 ms timer finds the open menu, reads it and
    // picks an item from inside that loop.
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* menu = qobject_cast<QMenu*>(top);
            if (menu == nullptr || !menu->isVisible()) continue;
            look.stop();
            for (QAction* action : menu->actions()) {
                // iconText gives the text with no mnemonic processing, so each "&" shows as given.
                shown.push_back(action->iconText().toStdString());  // the text as drawn
                marked.push_back(action->isChecked());
            }
            // As the keyboard picks it: the item made current, then Return.
            menu->setActiveAction(menu->actions().at(2));
            PressKey(menu, Qt::Key_Return);
            return;
        }
    });
    look.start(10);
    // Index 1 is passed as the marked item; the pick of the third item comes back as index 2.
    EXPECT_EQ(window.popupMenu(ID_COM1, items, 1), std::optional<int>(2));
    EXPECT_EQ(shown, items);
    EXPECT_EQ(marked, (std::vector<bool>{false, true, false}));
}

}  // namespace
}  // namespace orlant::test
