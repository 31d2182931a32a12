#pragma once

#include <QDialog>
#include <QPushButton>

// The About box: modal, fixed size, centred on the screen.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent);
    QPushButton* OKButton;
    void OKButtonClick();
};

extern TAboutBox* AboutBox;
