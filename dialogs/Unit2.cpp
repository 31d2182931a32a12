/*
 * A small tool dialog with a wrapped prompt and two buttons. Each button hands the user's choice
 * back to the main form's FinishLeveling, OK with true and cancel with false, so the dialog itself
 * keeps no result.
 */
#include "dialogs/Unit2.h"

#include "app/Unit1.h"

TForm2* Form2 = nullptr;

TForm2::TForm2(TForm1* main) : TToolDialog(main, QStringLiteral("水平補正処理"), 198, 79) {
    setObjectName(QStringLiteral("Form2"));
    Label1 = new QLabel(QStringLiteral("水平化する２点を通る直線を指定してください。"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    QFont f = Label1->font();
    f.setPixelSize(15);
    Label1->setFont(f);
    Label1->setGeometry(8, 4, 182, 40);
    Button2 = new QPushButton(QStringLiteral("OK"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(16, 48, 75, 25);
    Button1 = new QPushButton(QStringLiteral("キャンセル"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(104, 48, 75, 25);
    // Each click is passed to Main->Guarded as a lambda that calls its handler, rather than being
    // connected to the handler directly.
    connect(Button2, &QPushButton::clicked, this, [this] { Main->Guarded([this] { Button2Click(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { Main->Guarded([this] { Button1Click(); }); });
}

void TForm2::Button2Click() { Main->FinishLeveling(true); }
void TForm2::Button1Click() { Main->FinishLeveling(false); }
