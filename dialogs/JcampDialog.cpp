/*
 * Builds the modal JCAMP-DX export dialog, with one combo box per axis unit and an edit for the X
 * step. The dialog loads an earlier JcampChoice and validates the step when OK is pressed. Each
 * combo item stores its unit name as item data. The automatic first item stores an empty string,
 * so reading currentData yields "" for automatic. Ask ties the pieces together: it constructs the
 * dialog, calls SetChoice, runs exec, and copies Choice back only when the dialog is accepted.
 */
#include "dialogs/JcampDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>

#include "common/Messages.h"
#include "common/Numbers.h"
#include "digitise/JcampFile.h"
#include "platform/QtHooks.h"

namespace {

// The automatic choice first, then the names as the file spells them.
void Fill(QComboBox* box, const QString& automatic, const std::vector<std::string>& names) {
    // The label shows the text passed in as automatic. The item data stays empty, and that empty
    // value is what choice_ keeps.
    box->addItem(QStringLiteral("自動 (") + automatic + QStringLiteral(")"), QString());
    for (const std::string& n : names) box->addItem(QString::fromStdString(n), QString::fromStdString(n));
}

void Select(QComboBox* box, const std::string& name) {
    // findData matches item data, not the shown text. A miss falls back to the automatic item.
    const int at = box->findData(QString::fromStdString(name));
    // A name the export does not know (a settings file edited by hand) is automatic.
    box->setCurrentIndex(at < 0 ? 0 : at);
}

}  // namespace

TJcampDialog::TJcampDialog(QWidget* parent, bool ir) : QDialog(parent) {
    setObjectName(QStringLiteral("JcampDialog"));
    setWindowTitle(QStringLiteral("JCAMP-DX 形式で保存"));
    setModal(true);
    auto* form = new QFormLayout(this);
    XUnitsBox = new QComboBox(this);
    XUnitsBox->setObjectName(QStringLiteral("XUnitsBox"));
    // JcampXUnits with an empty name gives the unit that automatic resolves to for this kind of
    // data, and the label shows it.
    Fill(XUnitsBox, QString::fromStdString(vq::JcampXUnits("", ir)), vq::JcampXUnitNames());
    form->addRow(QStringLiteral("X の単位"), XUnitsBox);
    YUnitsBox = new QComboBox(this);
    YUnitsBox->setObjectName(QStringLiteral("YUnitsBox"));
    Fill(YUnitsBox, QString::fromStdString(vq::JcampYUnits("")), vq::JcampYUnitNames());
    form->addRow(QStringLiteral("Y の単位"), YUnitsBox);
    StepEdit = new QLineEdit(this);
    StepEdit->setObjectName(QStringLiteral("StepEdit"));
    StepEdit->setPlaceholderText(QStringLiteral("空欄なら点の間隔の中央値"));
    form->addRow(QStringLiteral("X の間隔"), StepEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("キャンセル"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    form->addRow(buttons);
    // OK goes through OKButtonClick, which accepts only after validation. Cancel rejects directly,
    // so choice_ is left untouched.
    connect(OKButton, &QPushButton::clicked, this, &TJcampDialog::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TJcampDialog::SetChoice(const JcampChoice& choice) {
    Select(XUnitsBox, choice.xunits);
    Select(YUnitsBox, choice.yunits);
    StepEdit->setText(choice.stepText);
}

void TJcampDialog::OKButtonClick() {
    const QString text = StepEdit->text().trimmed();
    double step = 0;
    // An empty box keeps step at 0, which means the median spacing of the points.
    if (!text.isEmpty()) {
        const std::optional<double> v = vq::TryStrToFloat(text.toStdString());
        std::string message;
        if (!v)
            message = vq::msg::Format(vq::msg::kNotAFloat, text.toStdString());
        else if (!(*v > 0))
            message = vq::msg::kJcampStepNotPositive;
        // On an error the dialog stays open, and the focus returns to the edit with its text
        // selected for retyping.
        if (!message.empty()) {
            vq::ui::hooks().messageBox(this, QString::fromUtf8(vq::msg::kAppTitle),
                                       QString::fromStdString(vq::msg::WithFullStop(message)),
                                       vq::ui::BoxIcon::Error);
            StepEdit->setFocus(Qt::OtherFocusReason);
            StepEdit->selectAll();
            return;
        }
        step = *v;
    }
    choice_.xunits = XUnitsBox->currentData().toString().toStdString();
    choice_.yunits = YUnitsBox->currentData().toString().toStdString();
    choice_.step = step;
    // The trimmed text is stored, so the next opening shows it without surrounding spaces.
    choice_.stepText = text;
    accept();
}

bool TJcampDialog::Ask(QWidget* parent, bool ir, JcampChoice& choice) {
    TJcampDialog dialog(parent, ir);
    dialog.SetChoice(choice);
    // On cancel the caller's choice is left as it was.
    if (dialog.exec() != QDialog::Accepted) return false;
    choice = dialog.Choice();
    return true;
}
