// The choices of the JCAMP-DX export: the units of each axis and the X spacing.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <string>

struct JcampChoice {
    std::string xunits, yunits;  // "" automatic
    double step = 0;             // 0: the median spacing of the points
    QString stepText;            // the step as typed, offered again next time
};

// Modal. OK checks the step and stays open, the box holding the focus, while it is
// neither empty nor a positive number.
class TJcampDialog : public QDialog {
    Q_OBJECT
public:
    // ir chooses what the automatic X unit says it will be.
    TJcampDialog(QWidget* parent, bool ir);
    QComboBox* XUnitsBox;
    QComboBox* YUnitsBox;
    QLineEdit* StepEdit;
    QPushButton* OKButton;
    QPushButton* CancelButton;

    void SetChoice(const JcampChoice& choice);
    // The choice the controls hold, once OK has accepted it.
    const JcampChoice& Choice() const { return choice_; }
    void OKButtonClick();

    // Shows the dialog with choice; true, with choice replaced, when OK is pressed.
    static bool Ask(QWidget* parent, bool ir, JcampChoice& choice);

private:
    JcampChoice choice_;
};
