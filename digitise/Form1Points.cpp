// The found points after the scan: showing them again after an edit.
#include "app/Unit1.h"
#include "common/Numbers.h"

void TForm1::PointsChanged() {
    // The table never shrinks here: rows left over from a longer list stay and are blanked below,
    // while row 0 is the header, so point k goes in row k + 1.
    const int rows = std::max(StringGrid1->rowCount(), FPointCount + 1);
    StringGrid1->setRowCount(rows);
    for (int k = 0; k + 1 < rows; ++k) {
        const bool used = k < FPointCount;
        StringGrid1->setCells(0, k + 1, used ? QString::number(k + 1) : QString());
        StringGrid1->setCells(1, k + 1,
                              used ? QString::fromStdString(vq::FormatFixed8_4(FValueX[k])) : QString());
        StringGrid1->setCells(2, k + 1,
                              used ? QString::fromStdString(vq::FormatFixed8_4(FValueY[k])) : QString());
    }
    // Redraws the view to show the edited points.
    RenderView();
}
