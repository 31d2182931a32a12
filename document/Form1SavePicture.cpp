// Saving the corrected picture.
#include <QFileInfo>

#include "app/Unit1.h"
#include "document/PictureFile.h"
#include "platform/QtHooks.h"

void TForm1::SaveImageClick() {
    if (Busy() || CorrectionImage.empty()) return;
    const QString chosen = vq::ui::hooks().saveFile(
        this, QStringLiteral("BMP 画像 (*.bmp);;PNG 画像 (*.png)"), DialogFolder());
    if (chosen.isEmpty()) return;
    RememberFolder(chosen);
    SaveImageTo(chosen);
}

void TForm1::SaveImageTo(const QString& path) {
    // The name's extension decides the format (the dialog adds the chosen filter's);
    // the file is replaced whole or not at all.
    vq::WritePicture(CorrectionImage, path.toStdString());
}
