#pragma once

#include <QLabel>
#include <QPushButton>

#include "dialogs/ToolDialog.h"

// The paint dialog, shown while painting over the picture.
class TForm5 : public TToolDialog {
    Q_OBJECT
public:
    explicit TForm5(TForm1* main);
    QLabel* Label1;
    QPushButton* Button3;  // 画像を戻す
    QPushButton* Button1;  // OK
    QPushButton* Button2;  // キャンセル
    void Button1Click();
    void Button2Click();
    void Button3Click();
};

extern TForm5* Form5;
