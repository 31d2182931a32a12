// Program entry: the application object, the five windows in their fixed order, the
// message loop.
#include <QApplication>
#include <QFont>
#include <QMessageBox>

#include "app/Unit1.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit4.h"
#include "dialogs/Unit5.h"
#include "common/Messages.h"
#include "app/Startup.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    vq::ui::InitialiseApplication(app);
    try {
        vq::ui::CreateWindows();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Velquor"),
                              QString::fromStdString(vq::msg::WithFullStop(e.what())));
        return 1;
    }
    Form1->show();
    int rc = app.exec();
    vq::ui::DestroyWindows();
    return rc;
}
