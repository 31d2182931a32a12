#pragma once

#include <QLabel>
#include <QPushButton>

#include "dialogs/ToolDialog.h"
#include "platform/QtControls.h"

// The graph colour dialog, shown while the curve colour is picked from the view.
class TForm3 : public TToolDialog {
    Q_OBJECT
public:
    explicit TForm3(TForm1* main);
    QLabel* Label1;
    QFrame* Panel1;
    vq::ui::TShape* Shape1;
    QPushButton* Button1;  // OK
    QPushButton* Button2;  // キャンセル
    int FPickedRed = 0, FPickedGreen = 0, FPickedBlue = 0;

    void SetPickedColor(int red, int green, int blue);
    void Button1Click();
    void Button2Click();
};

extern TForm3* Form3;
