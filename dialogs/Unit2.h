#pragma once

#include <QLabel>
#include <QPushButton>

#include "dialogs/ToolDialog.h"

// The levelling dialog, shown while the levelling line is drawn.
class TForm2 : public TToolDialog {
    Q_OBJECT
public:
    explicit TForm2(TForm1* main);
    QLabel* Label1;
    QPushButton* Button2;  // OK
    QPushButton* Button1;  // キャンセル
    void Button2Click();
    void Button1Click();
};

extern TForm2* Form2;
