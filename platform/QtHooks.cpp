#include "platform/QtHooks.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace vq::ui {

namespace {
// Qt separates the patterns of a filter with blanks; the program writes them with ";".
QString qtFilter(const QString& filter) {
    QString f = filter;
    int open = f.lastIndexOf(QLatin1Char('('));
    if (open >= 0) f = f.left(open) + f.mid(open).replace(QLatin1Char(';'), QLatin1Char(' '));
    return f;
}

Hooks defaults() {
    Hooks h;
    h.openFile = [](QWidget* parent, const QString& filter, const QString& folder, const QString& name) {
        // The user may type any name, also one that does not exist.
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(qtFilter(filter));
        if (!folder.isEmpty()) dialog.setDirectory(folder);
        if (!name.isEmpty()) dialog.selectFile(name);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().first();
    };
    h.saveFile = [](QWidget* parent, const QString& filter, const QString& folder) {
        QFileDialog dialog(parent);
        if (!folder.isEmpty()) dialog.setDirectory(folder);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(qtFilter(filter));
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().first();
    };
    h.messageBox = [](QWidget* parent, const QString& title, const QString& text, BoxIcon icon) {
        QMessageBox box(icon == BoxIcon::Error         ? QMessageBox::Critical
                        : icon == BoxIcon::Information ? QMessageBox::Information
                                                       : QMessageBox::NoIcon,
                        title, text, QMessageBox::Ok, parent);
        box.exec();
    };
    h.ask = [](QWidget* parent, const QString& title, const QString& text, const QStringList& answers) {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
        std::vector<QAbstractButton*> buttons;
        for (int i = 0; i < answers.size(); ++i) {
            // The last answer is the one that changes nothing, taken by Esc as well.
            const auto role = i + 1 == answers.size() && answers.size() > 1 ? QMessageBox::RejectRole
                                                                             : QMessageBox::AcceptRole;
            buttons.push_back(box.addButton(answers[i], role));
        }
        if (!buttons.empty()) {
            box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
            box.setEscapeButton(buttons.back());
        }
        box.exec();
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
        return -1;
    };
    h.chooseColour = [](QWidget* parent, QColor& colour) {
        QColor chosen = QColorDialog::getColor(colour, parent);
        if (!chosen.isValid()) return false;
        colour = chosen;
        return true;
    };
    return h;
}
}  // namespace

Hooks& hooks() {
    static Hooks h = defaults();
    return h;
}

void resetHooks() { hooks() = defaults(); }

}  // namespace vq::ui
