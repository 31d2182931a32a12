/*
 * Keeps a single process-wide table of dialog callbacks that the rest of the program calls through
 * hooks(). The defaults build Qt dialogs for opening and saving files, messages, questions with
 * any set of answers, page and resolution choice, and colour choice. Because hooks() returns the
 * table by reference, any entry can be replaced; resetHooks() puts all of the defaults back.
 */
#include "platform/QtHooks.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSpinBox>
#include <algorithm>

#include "document/PictureFile.h"
#include <QPushButton>
#include <vector>

namespace vq::ui {

namespace {
Hooks defaults() {
    Hooks h;
    h.openFile = [](QWidget* parent, const QString& filter, const QString& folder,
                    const QString& name) {
        QFileDialog dialog(parent);
        SetUpOpenDialog(dialog, filter, folder, name);
        // A cancelled dialog returns an empty string.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().first();
    };
    h.saveFile = [](QWidget* parent, const QString& filter, const QString& folder,
                    const QString& name) {
        QFileDialog dialog(parent);
        if (!folder.isEmpty()) dialog.setDirectory(folder);
        if (!name.isEmpty()) dialog.selectFile(name);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(filter);
        // Turns the overwrite confirmation on.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        QString chosen = dialog.selectedFiles().first();
        // A name typed without an extension takes the chosen filter's.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("\\*(\\.[A-Za-z0-9]+)")).match(dialog.selectedNameFilter());
        if (m.hasMatch() && QFileInfo(chosen).suffix().isEmpty()) chosen += m.captured(1);
        return chosen;
    };
    h.messageBox = [](QWidget* parent, const QString& title, const QString& text, BoxIcon icon) {
        // Any other BoxIcon value gives a box with no icon.
        QMessageBox box(icon == BoxIcon::Error         ? QMessageBox::Critical
                        : icon == BoxIcon::Information ? QMessageBox::Information
                        : icon == BoxIcon::Warning     ? QMessageBox::Warning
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
        // Reached when no answer was clicked, for example when the list of answers is empty.
        return -1;
    };
    h.choosePage = [](QWidget* parent, int pageCount, bool resolution, int& page, int& dpi) {
        QDialog dialog(parent);
        dialog.setWindowTitle(QStringLiteral("ページの選択"));
        auto* form = new QFormLayout(&dialog);
        auto* pageBox = new QSpinBox(&dialog);
        // A page count of 0 or less still gives the range 1..1, and the incoming page is clamped
        // into the range.
        pageBox->setRange(1, std::max(pageCount, 1));
        pageBox->setValue(std::clamp(page, 1, std::max(pageCount, 1)));
        form->addRow(QStringLiteral("ページ (全 %1 ページ)").arg(pageCount), pageBox);
        QSpinBox* dpiBox = nullptr;
        if (resolution) {
            dpiBox = new QSpinBox(&dialog);
            dpiBox->setRange(vq::kMinPdfDpi, vq::kMaxPdfDpi);
            // QSpinBox clamps a dpi outside kMinPdfDpi..kMaxPdfDpi into that range.
            dpiBox->setValue(dpi);
            dpiBox->setSuffix(QStringLiteral(" dpi"));
            form->addRow(QStringLiteral("解像度"), dpiBox);
        }
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        form->addRow(buttons);
        // On cancel, page and dpi keep the values passed in.
        if (dialog.exec() != QDialog::Accepted) return false;
        page = pageBox->value();
        // dpi is written only when the resolution box was shown.
        if (dpiBox) dpi = dpiBox->value();
        return true;
    };
    h.chooseColour = [](QWidget* parent, QColor& colour) {
        QColor chosen = QColorDialog::getColor(colour, parent);
        // Cancelling the dialog yields an invalid colour, and the colour passed in is then left as
        // it was.
        if (!chosen.isValid()) return false;
        colour = chosen;
        return true;
    };
    return h;
}
}  // namespace

void SetUpOpenDialog(QFileDialog& dialog, const QString& filter, const QString& folder,
                     const QString& name) {
    // The user may type any name, also one that does not exist.
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    if (!folder.isEmpty()) dialog.setDirectory(folder);
    if (!name.isEmpty()) dialog.selectFile(name);
}

Hooks& hooks() {
    // Built from the defaults on the first call only; C++ makes this first initialisation
    // thread-safe.
    static Hooks h = defaults();
    return h;
}

void resetHooks() { hooks() = defaults(); }

}  // namespace vq::ui
