#include "app/Startup.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/Unit1.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit4.h"
#include "dialogs/Unit5.h"
#include "platform/QtGlyphs.h"

namespace vq::ui {

void InitialiseApplication(QApplication& app) {
    app.setApplicationName(QStringLiteral("Velquor"));
    app.setApplicationDisplayName(QString());
    app.setWindowIcon(ProgramIcon());
    // The windows are designed in "ＭＳ Ｐゴシック" 9 pt; IPA P Gothic from the system's
    // Japanese fonts stands in for it.
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"),
                                QStringLiteral("Noto Sans CJK JP")});
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    app.setFont(font);
    // The standard dialogs (open, save, colour) speak Japanese like the rest of the program.
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    TForm1::HelpPath() = QApplication::applicationDirPath() + QStringLiteral("/help/velquor-help.html");
}

void CreateWindows() {
    Form1 = new TForm1;
    ::Form2 = new TForm2(Form1);
    ::Form3 = new TForm3(Form1);
    ::AboutBox = new TAboutBox(Form1);
    ::Form5 = new TForm5(Form1);
    Form1->Form2 = ::Form2;
    Form1->Form3 = ::Form3;
    Form1->AboutBox = ::AboutBox;
    Form1->Form5 = ::Form5;
    Form1->UpdateCommandStates();
}

void DestroyWindows() {
    delete Form1;
    Form1 = nullptr;
    ::Form2 = nullptr;
    ::Form3 = nullptr;
    ::AboutBox = nullptr;
    ::Form5 = nullptr;
}

}  // namespace vq::ui
