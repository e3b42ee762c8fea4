// bare-qt-window: the plainest Qt Widgets program that looks like the
// window's first page, to measure orlant-download against
// (bench/window_vs_bare.sh builds and runs it).
//
//   bare-qt-window [--timer]
//
// One QWidget of the main window's size (227 x 188 dialog units of the
// dialog's font, Arial 10), holding the first page's heading, two texts, the
// prompt, Back, Next, Close and the four port choices: no shell, no port, no
// pictures. On its first paint it writes "first-paint-ms N" on stderr, N
// counted from the start of the process by the same probe the program uses
// (src/platform/qt/startup_probe.cpp). With ORLANT_BENCH_STARTUP=1 it
// then writes "idle-rss-kb N" a second later and ends, as the program does;
// without it, it runs until a signal ends it. --timer starts a 100 ms timer
// whose handler does nothing, the bare cost of the program's tick.
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/qt/startup_probe.h"

namespace {

// Dialog units of `font`, as the window measures them.
struct Units {
    int cx = 1, cy = 1;
    explicit Units(const QFont& font) {
        QFontMetrics metrics(font);
        int alphabet = metrics.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        cx = std::max(1, (alphabet / 26 + 1) / 2);
        cy = std::max(1, metrics.height());
    }
    int x(int du) const { return (du * cx * 2 + 4) / 8; }
    int y(int du) const { return (du * cy * 2 + 8) / 16; }
    QRect rect(int l, int t, int w, int h) const {
        return QRect(x(l), y(t), x(l + w) - x(l), y(t + h) - y(t));
    }
};

class BareWindow : public QWidget {
public:
    BareWindow() {
        QFont font(QStringLiteral("Arial"), 10);
        font.setStyleHint(QFont::SansSerif);
        setFont(font);
        Units u(font);
        auto label = [&](const char* text, QRect place, Qt::Alignment align, bool wrap) {
            auto* l = new QLabel(QString::fromUtf8(text), this);
            l->setAlignment(align);
            l->setWordWrap(wrap);
            l->setGeometry(place);
        };
        label("STEP 1 - Connecting the Cable", u.rect(7, 7, 212, 18), Qt::AlignCenter, false);
        label("Connect the cable to the readout and to a serial port of this PC.",
              u.rect(7, 32, 155, 40), Qt::AlignLeft | Qt::AlignTop, true);
        label("Then choose the port below.", u.rect(7, 82, 155, 40), Qt::AlignLeft | Qt::AlignTop,
              true);
        label("When ready, press NEXT.", u.rect(7, 125, 212, 13), Qt::AlignLeft | Qt::AlignVCenter,
              false);
        const struct { const char* text; int x; } buttons[] = {
            {"Back", 7}, {"Next", 61}, {"Close", 169}};
        for (const auto& b : buttons) {
            (new QPushButton(QString::fromUtf8(b.text), this))->setGeometry(u.rect(b.x, 145, 50, 14));
        }
        const struct { const char* text; int x; } ports[] = {
            {"Com1", 7}, {"Com2", 67}, {"Com3", 125}, {"Com4", 184}};
        for (const auto& p : ports) {
            (new QRadioButton(QString::fromUtf8(p.text), this))->setGeometry(u.rect(p.x, 167, 34, 10));
        }
        setFixedSize(u.x(227), u.y(188));
        setWindowTitle(QStringLiteral("bare Qt window"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (painted_) return;
        painted_ = true;
        std::fprintf(stderr, "first-paint-ms %ld\n",
                     orlant::qt::MillisecondsSinceProcessStart().value_or(-1));
        std::fflush(stderr);
        if (orlant::qt::StartupProbeRequested()) {
            QTimer::singleShot(1000, this, [] {
                std::fprintf(stderr, "idle-rss-kb %ld\n",
                             orlant::qt::ResidentKilobytes().value_or(-1));
                std::fflush(stderr);
                QCoreApplication::exit(0);
            });
        }
    }

private:
    bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    BareWindow window;
    QTimer tick;
    if (argc > 1 && std::strcmp(argv[1], "--timer") == 0) {
        QObject::connect(&tick, &QTimer::timeout, [] {});
        tick.start(100);
    }
    window.move(0, 0);
    window.show();
    return QApplication::exec();
}
