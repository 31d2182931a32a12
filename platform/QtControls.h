// Small widgets that give Qt the behaviour the windows rely on: an up-down paired
// with a free-text edit, radio groups with an item index, colour swatches, a panel
// that reports its resizes, an image control that shows a 24-bit picture, a string
// grid and a status bar with fixed panels.
#pragma once

#include <QAbstractTableModel>
#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <vector>

#include "imaging/Image.h"

namespace vq::ui {

// The arrows of an edit paired with an up-down. The edit takes any text; the up-down
// holds the last whole number in range that the edit showed, and that is its position.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    TUpDown(QLineEdit* associate, int min, int max, int step, int position, QWidget* parent);

    int position() const { return position_; }
    // Clamped into the range; the edit shows the new position.
    void setPosition(int value);
    int minimum() const { return min_; }
    int maximum() const { return max_; }
    QLineEdit* associate() const { return edit_; }

signals:
    void positionChanged(int position);

private:
    void stepBy(int steps);
    void editTextChanged(const QString& text);

    QLineEdit* edit_;
    QToolButton* up_;
    QToolButton* down_;
    int min_, max_, step_, position_;
    bool writing_ = false;
};

// A group box of radio buttons with an item index (-1: none chosen). Changing the
// index, by the user or in code, emits clicked() once.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& caption, const QStringList& items, int itemIndex, QWidget* parent);
    int itemIndex() const;
    void setItemIndex(int index);
    int count() const { return static_cast<int>(buttons_.size()); }
    QAbstractButton* button(int i) const { return buttons_.at(static_cast<size_t>(i)); }

signals:
    void clicked();

private:
    QButtonGroup group_;
    std::vector<QAbstractButton*> buttons_;
    int index_ = -1;
};

// A rectangle filled with a brush colour 0x00BBGGRR.
class TShape : public QFrame {
    Q_OBJECT
public:
    explicit TShape(QWidget* parent);
    std::uint32_t brushColor() const { return colour_; }
    void setBrushColor(std::uint32_t colour);

signals:
    void mouseDown();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    std::uint32_t colour_ = 0;
};

// A panel that calls back when it is resized.
class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent);
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent*) override;
};

// Shows a 24-bit picture one to one and reports pointer events in its own pixels.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent);
    vq::Image picture;
    // Repaints now, before returning.
    void showNow();

    std::function<void(int x, int y)> onMouseDown, onMouseMove, onMouseUp;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
};

// Text cells by (column, row); row 0 is the fixed header shown above the rows.
class GridModel : public QAbstractTableModel {
public:
    explicit GridModel(int columns, int rows, QObject* parent);
    int rowCount(const QModelIndex& = {}) const override;
    int columnCount(const QModelIndex& = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    int gridRowCount() const { return rows_; }
    void setGridRowCount(int rows);
    QString cell(int col, int row) const;
    void setCell(int col, int row, const QString& text);

private:
    int columns_;
    int rows_;
    std::vector<QString> cells_;  // row-major, rows_ x columns_
};

class TStringGrid : public QTableView {
    Q_OBJECT
public:
    TStringGrid(int columns, int rows, QWidget* parent);
    int rowCount() const { return model_->gridRowCount(); }
    void setRowCount(int rows) { model_->setGridRowCount(rows); }
    QString cells(int col, int row) const { return model_->cell(col, row); }
    void setCells(int col, int row, const QString& text) { model_->setCell(col, row, text); }

private:
    GridModel* model_;
};

// A status bar with panels of fixed widths; a width of 0 makes the last panel take
// the rest of the bar. A text wider than its panel is cut short with "…" and shown
// whole as the panel's tool tip.
class TStatusBar : public QFrame {
    Q_OBJECT
public:
    TStatusBar(const std::vector<int>& widths, QWidget* parent);
    QString panelText(int i) const;
    void setPanelText(int i, const QString& text);
    // Whether the first panel's text may spread over the second when it is too long for
    // its own (off while the second shows something of its own, such as progress).
    void setSpreadAllowed(bool allowed);

  protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void showText(int i);
    std::vector<QLabel*> panels_;
    std::vector<QString> texts_;
    std::vector<int> widths_;
    bool spreadAllowed_ = true;
};

}  // namespace vq::ui
