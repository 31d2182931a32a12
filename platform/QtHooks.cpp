#include "platform/QtHooks.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>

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
    h.openFile = [](QWidget* parent, const QString& filter, const QString& lastName) {
        // The user may type any name, also one that does not exist.
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(qtFilter(filter));
        if (!lastName.isEmpty()) dialog.selectFile(lastName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().first();
    };
    h.saveFile = [](QWidget* parent, const QString& filter) {
        QFileDialog dialog(parent);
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
