#include "dialogs/Unit4.h"

#include <QFrame>
#include <QLabel>

#include "platform/QtGlyphs.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    setModal(true);
    setFixedSize(233, 150);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    panel->setGeometry(8, 8, 217, 100);
    auto* icon = new QLabel(panel);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    icon->setPixmap(vq::ui::ProgramIcon().pixmap(32, 32));
    icon->setGeometry(12, 12, 32, 32);
    auto* product = new QLabel(QStringLiteral("Velquor"), panel);
    product->setObjectName(QStringLiteral("ProductName"));
    QFont f = product->font();
    f.setPixelSize(16);
    f.setBold(true);
    product->setFont(f);
    product->setGeometry(56, 14, 150, 22);
    auto* version = new QLabel(QStringLiteral("Ver 1.0"), panel);
    version->setObjectName(QStringLiteral("Version"));
    version->setGeometry(56, 44, 150, 16);
    auto* credit = new QLabel(QStringLiteral("グラフ数値化ツール  © Velquor 開発チーム"), panel);
    credit->setObjectName(QStringLiteral("Copyright"));
    // Two lines where one does not hold the whole credit.
    credit->setWordWrap(true);
    credit->setGeometry(12, 64, 195, 32);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    OKButton->setGeometry(79, 116, 75, 25);
    connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
}

void TAboutBox::OKButtonClick() { accept(); }
