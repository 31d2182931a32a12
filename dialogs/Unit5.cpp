/*
 * A paint tool dialog with a prompt and three buttons, each click routed through Main->Guarded. OK
 * and cancel pass true or false to Main->FinishPainting. The revert button calls Main->RevertPaint
 * instead.
 */
#include "dialogs/Unit5.h"

#include "app/Unit1.h"

TForm5* Form5 = nullptr;

TForm5::TForm5(TForm1* main) : TToolDialog(main, QStringLiteral("塗りつぶし"), 249, 74) {
    setObjectName(QStringLiteral("Form5"));
    Label1 = new QLabel(QStringLiteral("塗りつぶしを行ってください。"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(12, 10, 225, 20);
    Button3 = new QPushButton(QStringLiteral("画像を戻す"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setGeometry(8, 40, 75, 25);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(88, 40, 75, 25);
    Button2 = new QPushButton(QStringLiteral("キャンセル"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(168, 40, 75, 25);
    connect(Button1, &QPushButton::clicked, this, [this] { Main->Guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Main->Guarded([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { Main->Guarded([this] { Button3Click(); }); });
}

void TForm5::Button1Click() { Main->FinishPainting(true); }
void TForm5::Button2Click() { Main->FinishPainting(false); }

// Unlike the other two buttons, this one passes no OK or cancel choice. It only asks the main form
// to revert the picture.
void TForm5::Button3Click() { Main->RevertPaint(); }
