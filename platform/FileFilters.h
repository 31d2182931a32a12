// The name filters of the program's file dialogs, written as Qt's dialog reads them:
// the patterns of one filter separated by blanks, filters separated by ";;".
#pragma once

#include <QString>

namespace vq::ui {

// Every picture the readers take; any other name is offered too, so the reader can say
// what it cannot open.
inline QString OpenPictureFilter() {
    return QStringLiteral(
        "画像ファイル (*.jpg *.jpeg *.bmp *.png *.tif *.tiff *.pdf);;すべてのファイル (*)");
}

// Project files, for the project commands (開く also takes them, under すべてのファイル).
inline QString ProjectFilter() { return QStringLiteral("Velquor プロジェクト (*.vqp)"); }

inline QString CsvFilter() { return QStringLiteral("CSVファイル(*.csv)"); }

inline QString JcampFilter() { return QStringLiteral("JCAMP-DX ファイル(*.jdx *.dx)"); }

inline QString SavePictureFilter() { return QStringLiteral("BMP 画像 (*.bmp);;PNG 画像 (*.png)"); }

}  // namespace vq::ui
