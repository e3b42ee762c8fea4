/*
 * Shows the program's message boxes and file dialogs with Qt. Each call maps the program's enums
 * onto Qt's, runs the modal dialog and maps the result back. File filters in the NUL-separated
 * form are first rewritten into Qt's ';;' form.
 */
#include "platform/qt/qt_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <vector>

namespace orlant::qt {

namespace {

QMessageBox::Icon qtIcon(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Question:
        return QMessageBox::Question;
    case BoxIcon::Error:
        return QMessageBox::Critical;
    case BoxIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// BoxButtons::Ok falls through to a lone Ok button.
QMessageBox::StandardButtons qtButtons(BoxButtons buttons) {
    switch (buttons) {
    case BoxButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case BoxButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case BoxButtons::Ok:
        break;
    }
    return QMessageBox::Ok;
}

// A box closed some other way (the window ending under it) answers as its
// escape button would.
BoxAnswer answerFor(int result, BoxButtons buttons) {
    // exec() returns the standard button that was pressed.
    switch (result) {
    case QMessageBox::Ok:
        return BoxAnswer::Ok;
    case QMessageBox::Cancel:
        return BoxAnswer::Cancel;
    case QMessageBox::Yes:
        return BoxAnswer::Yes;
    case QMessageBox::No:
        return BoxAnswer::No;
    default:
        break;
    }
    return EscapeAnswer(buttons);
}

}  // namespace

BoxAnswer RunMessageBox(QWidget* owner, const std::string& text, const std::string& caption,
                        BoxButtons buttons, BoxIcon icon) {
    QMessageBox box(qtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                    qtButtons(buttons), owner);
    // Plain text, so a message holding '<' is never read as markup.
    box.setTextFormat(Qt::PlainText);
    return answerFor(box.exec(), buttons);
}

std::optional<std::string> AskFileName(QWidget* owner, FileDialogKind kind,
                                       const std::string& title, const std::string& filter) {
    QString caption = QString::fromStdString(title);
    QString filters = QtFileFilter(filter);
    QString name = kind == FileDialogKind::Open
                       ? QFileDialog::getOpenFileName(owner, caption, QString(), filters)
                       : QFileDialog::getSaveFileName(owner, caption, QString(), filters);
    // An empty name means the dialog was cancelled.
    if (name.isEmpty()) return std::nullopt;
    return name.toStdString();
}

QString QtFileFilter(const std::string& filter) {
    if (filter.find('\0') == std::string::npos) return QString::fromStdString(filter);
    std::vector<std::string> parts;
    size_t start = 0;
    // Parts are cut at each NUL. An empty part, from the list's closing double NUL, ends the
    // split, and a last part with no NUL after it is still taken.
    while (start < filter.size()) {
        size_t end = filter.find('\0', start);
        if (end == std::string::npos) end = filter.size();
        if (end == start) break;  // the empty string that ends the list
        parts.push_back(filter.substr(start, end - start));
        start = end + 1;
    }
    QStringList entries;
    // Parts are taken in pairs; a last description without a pattern is dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        // "*.*" means every file; Qt spells that "*".
        QString patterns = QString::fromStdString(parts[i + 1]).replace(';', ' ');
        patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        entries << QString::fromStdString(parts[i]) + QStringLiteral(" (") + patterns + ')';
    }
    // Entries are joined with ";;" as Qt expects; no pairs give an empty filter.
    return entries.join(QStringLiteral(";;"));
}

}  // namespace orlant::qt
