#include "platform/qt/service_panel.h"

#include "platform/service_panel_layout.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "platform/ids.h"

namespace orlant::qt {

using namespace panel;

ServicePanel::ServicePanel(QWidget* parent, const DialogUnits& units,
                           std::function<void(int)> command)
    : QWidget(parent), units_(units) {
    rule_ = new QFrame(this);
    rule_->setFrameShape(QFrame::HLine);
    rule_->setFrameShadow(QFrame::Sunken);

    list_ = new QListWidget(this);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setUniformItemSizes(true);  // long logs stay cheap to scroll
    list_->setGeometry(units.rect(kLeftDu, kListTopDu, kWidthDu, kListHeightDu));
    controls_[ID_LOG_LIST] = list_;

    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    status_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    controls_[ID_STATUS_LINE] = status_;

    for (const Command& row : Buttons()) {
        auto* button = new QPushButton(QString::fromUtf8(row.caption), this);
        // A switch stays pressed while on. The command is its only way to
        // change, so the button and the program's flag go together.
        button->setCheckable(row.style == ButtonStyle::Toggle);
        int id = row.id;
        connect(button, &QPushButton::clicked, this, [command, id] { command(id); });
        controls_[id] = button;
    }
    nominalHeight_ = units.y(HeightDu(Buttons().size()));
    resize(units.x(kDialogWidthDu), nominalHeight_);
    placeRowsBelowList();
}

void ServicePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeRowsBelowList();
}

void ServicePanel::placeRowsBelowList() {
    // Everything under the list keeps its distance from the bottom edge.
    int shift = height() - nominalHeight_;
    rule_->setGeometry(0, 0, width(), 2);
    status_->setGeometry(
        units_.rect(kLeftDu, kStatusTopDu, kWidthDu, kStatusHeightDu).translated(0, shift));
    const std::vector<Command> buttons = Buttons();
    for (size_t i = 0; i < buttons.size(); ++i) {
        const DuRect place = ButtonPlace(i);
        controls_.at(buttons[i].id)
            ->setGeometry(units_.rect(place.x, place.y, place.w, place.h).translated(0, shift));
    }
}

}  // namespace orlant::qt
