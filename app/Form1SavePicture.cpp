// Saving the corrected picture.
#include <QFileInfo>

#include "app/Unit1.h"
#include "document/PictureFile.h"
#include "platform/FileFilters.h"
#include "platform/QtHooks.h"

void TForm1::SaveImageClick() {
    if (Busy() || CorrectionImage.empty()) return;
    // No name is offered: the picture's own would invite saving over the original.
    const QString chosen =
        vq::ui::hooks().saveFile(this, vq::ui::SavePictureFilter(), DialogFolder(), QString());
    if (chosen.isEmpty()) return;
    RememberFolder(chosen);
    SaveImageTo(chosen);
}

void TForm1::SaveImageTo(const QString& path) {
    // The name's extension decides the format (the dialog adds the chosen filter's);
    // the file is replaced whole or not at all.
    vq::WritePicture(CorrectionImage, path.toStdString());
}
