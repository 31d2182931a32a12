#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

// The About box: modal, fixed size, centred on the screen.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent);
    QPushButton* OKButton;
    QLabel* SettingsFile;
    void OKButtonClick();

protected:
    void showEvent(QShowEvent* e) override;
};

extern TAboutBox* AboutBox;
