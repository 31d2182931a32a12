/*
 * A tool dialog with a prompt, a sunken panel holding a colour swatch, and OK and cancel buttons.
 * SetPickedColor fills the swatch and keeps the three components in the public FPicked fields. The
 * buttons pass OK or cancel to Main->FinishColourPick through Main->Guarded.
 */
#include "dialogs/Unit3.h"

#include "app/Unit1.h"

TForm3* Form3 = nullptr;

TForm3::TForm3(TForm1* main) : TToolDialog(main, QStringLiteral("グラフ色の選択"), 245, 82) {
    setObjectName(QStringLiteral("Form3"));
    Label1 = new QLabel(QStringLiteral("グラフとして認識させる曲線の色を選択してください。"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    QFont f = Label1->font();
    f.setPixelSize(15);
    Label1->setFont(f);
    // Two lines of the 15-pixel font, down to the swatch.
    Label1->setGeometry(35, 7, 172, 36);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(17, 44, 56, 33);
    // The swatch is a child of the panel, inset two pixels on each side so the sunken border shows
    // around it: 52 by 29 inside a 56 by 33 panel.
    Shape1 = new vq::ui::TShape(Panel1);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(2, 2, 52, 29);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(80, 48, 75, 25);
    Button2 = new QPushButton(QStringLiteral("キャンセル"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(160, 48, 75, 25);
    connect(Button1, &QPushButton::clicked, this, [this] { Main->Guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Main->Guarded([this] { Button2Click(); }); });
}

// The swatch and the three fields are set together, so after any call they describe the same
// colour.
void TForm3::SetPickedColor(int red, int green, int blue) {
    Shape1->setBrushColor(vq::MakeColour(red, green, blue));
    FPickedRed = red;
    FPickedGreen = green;
    FPickedBlue = blue;
}

void TForm3::Button1Click() { Main->FinishColourPick(true); }
void TForm3::Button2Click() { Main->FinishColourPick(false); }
