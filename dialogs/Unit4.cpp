/*
 * A fixed-size modal About box. A raised panel shows the program icon, name, version, a credit
 * line and the settings file's path, above a default OK button that accepts the dialog. The path
 * text comes from TForm1::SettingsPath, read once when the box is built and again each time it is
 * shown.
 */
#include "dialogs/Unit4.h"

#include <QFrame>
#include <QLabel>

#include "app/Unit1.h"
#include "platform/QtGlyphs.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    setModal(true);
    setFixedSize(233, 206);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    panel->setGeometry(8, 8, 217, 156);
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
    // VELQUOR_VERSION has to expand to a string literal, because it is joined to "Ver " by literal
    // concatenation inside QStringLiteral.
    auto* version = new QLabel(QStringLiteral("Ver " VELQUOR_VERSION), panel);
    version->setObjectName(QStringLiteral("Version"));
    version->setGeometry(56, 44, 150, 16);
    auto* credit = new QLabel(QStringLiteral("グラフ数値化ツール  © Velquor 開発チーム"), panel);
    credit->setObjectName(QStringLiteral("Copyright"));
    // Two lines where one does not hold the whole credit.
    credit->setWordWrap(true);
    credit->setGeometry(12, 64, 195, 32);
    SettingsFile = new QLabel(panel);
    SettingsFile->setObjectName(QStringLiteral("SettingsFile"));
    // A path is long and the user may want to copy it: wrapped, and selectable.
    SettingsFile->setWordWrap(true);
    SettingsFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SettingsFile->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SettingsFile->setGeometry(12, 100, 195, 52);
    // This first setting gives the label its text before any show. showEvent writes the same text
    // again later.
    SettingsFile->setText(QStringLiteral("設定ファイル: ") + TForm1::SettingsPath());
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    // As the default button, OK is triggered by Enter anywhere in the dialog.
    OKButton->setDefault(true);
    OKButton->setGeometry(79, 172, 75, 25);
    // This button is connected straight to its handler, not through Main->Guarded; the handler
    // only accepts the dialog.
    connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
}

void TAboutBox::OKButtonClick() { accept(); }

void TAboutBox::showEvent(QShowEvent* e) {
    // The place can change after start-up (a portable file put beside the program).
    SettingsFile->setText(QStringLiteral("設定ファイル: ") + TForm1::SettingsPath());
    // The base handler runs after the text is updated, so the label is current before the dialog
    // appears.
    QDialog::showEvent(e);
}
