/*
 * Implements small Qt widgets that each hold a plain value and report changes to it: an integer
 * position paired with a text edit, a chosen radio index, a swatch colour, a picture buffer, a
 * table of strings and a row of status texts. Each widget keeps its value in its own fields and
 * mirrors it into Qt child widgets or paints it itself, so reading the value back never depends on
 * what Qt shows. Changes go out as Qt signals or through std::function callbacks that the owner
 * fills in. The grid splits into a table model that holds the strings and a view that shows them,
 * with row 0 as the header.
 */
#include "platform/QtControls.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/Numbers.h"

namespace vq::ui {

// ---------------------------------------------------------------- TUpDown

TUpDown::TUpDown(QLineEdit* associate, int min, int max, int step, int position, QWidget* parent)
    : QWidget(parent), edit_(associate), min_(min), max_(max), step_(step), position_(min) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
        b->setAutoRepeat(true);
        b->setFixedSize(16, 10);
        b->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(b);
    }
    // Two 16x10 arrows stacked with no margins or spacing fill exactly this 16x20 widget.
    setFixedSize(16, 20);
    connect(up_, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(down_, &QToolButton::clicked, this, [this] { stepBy(-1); });
    connect(edit_, &QLineEdit::textChanged, this, &TUpDown::editTextChanged);
    // position_ starts at min, so this clamps the given position, writes it into the edit and
    // emits positionChanged only when it differs from min.
    setPosition(position);
}

void TUpDown::setPosition(int value) {
    // Example: with range 0..10, setPosition(15) stores 10 and the edit shows "10".
    value = std::clamp(value, min_, max_);
    bool changed = value != position_;
    position_ = value;
    // setText emits textChanged at once, and the flag makes editTextChanged ignore that echo of
    // our own write.
    writing_ = true;
    edit_->setText(QString::number(value));
    writing_ = false;
    if (changed) emit positionChanged(position_);
}

// The sum is taken in long long so that a position near INT_MAX plus a step cannot overflow before
// the clamp. Example: position 8, step 5, max 10 gives 13, which is clamped to 10.
void TUpDown::stepBy(int steps) {
    // The arrows start from the number the edit shows when it is a valid one.
    setPosition(static_cast<int>(
        std::clamp<long long>(static_cast<long long>(position_) + steps * step_, min_, max_)));
}

void TUpDown::editTextChanged(const QString& text) {
    if (writing_) return;
    auto value = vq::TryStrToInt(text.toStdString());
    // Text that is not a number or is out of range leaves the position as it was, with no clamp.
    // Example: with max 10, typing "1" then "12" sets 1, and "12" is ignored, so the position
    // stays 1.
    if (value && *value >= min_ && *value <= max_ && *value != position_) {
        position_ = *value;
        emit positionChanged(position_);
    }
}

// ---------------------------------------------------------------- TRadioGroup

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int itemIndex,
                         QWidget* parent)
    : QGroupBox(caption, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(0);
    group_.setExclusive(true);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        group_.addButton(b, i);
        buttons_.push_back(b);
        layout->addWidget(b);
    }
    // index_ starts at -1, so a valid itemIndex here emits clicked() during construction, before
    // any outside connection exists.
    setItemIndex(itemIndex);
    // Clicking the button that is already chosen emits nothing.
    connect(&group_, &QButtonGroup::idClicked, this, [this](int id) {
        if (id != index_) {
            index_ = id;
            emit clicked();
        }
    });
}

int TRadioGroup::itemIndex() const { return index_; }

void TRadioGroup::setItemIndex(int index) {
    // Any index outside -1..count-1 is treated as -1, which means no choice.
    if (index < -1 || index >= count()) index = -1;
    if (index == index_) return;
    index_ = index;
    if (index < 0) {
        // An exclusive group cannot show no choice unless exclusivity is lifted briefly.
        group_.setExclusive(false);
        for (auto* b : buttons_) b->setChecked(false);
        group_.setExclusive(true);
    } else {
        buttons_[static_cast<size_t>(index)]->setChecked(true);
    }
    emit clicked();
}

// ---------------------------------------------------------------- TShape

TShape::TShape(QWidget* parent) : QFrame(parent) {}

void TShape::setBrushColor(std::uint32_t colour) {
    // The top byte is dropped, so only the 0x00BBGGRR colour bits are kept.
    colour_ = colour & 0xFFFFFF;
    update();
}

void TShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor c(ColourRed(colour_), ColourGreen(colour_), ColourBlue(colour_));
    // A disabled swatch is drawn 20% lighter.
    p.fillRect(rect(), isEnabled() ? c : c.lighter(120));
    p.setPen(Qt::black);
    // The rectangle is shrunk by one pixel on the right and bottom so that the 1-pixel pen stays
    // inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TShape::mousePressEvent(QMouseEvent*) {
    if (isEnabled()) emit mouseDown();
}

// ---------------------------------------------------------------- TPanel

TPanel::TPanel(QWidget* parent) : QFrame(parent) {}

void TPanel::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    if (onResize) onResize();
}

// ---------------------------------------------------------------- TImage

TImage::TImage(QWidget* parent) : QWidget(parent) {
    // Qt does not erase the background first, so paintEvent must cover every exposed pixel, which
    // is why the empty case and the area beyond the picture are filled white.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events arrive even when no button is held, so onMouseMove sees plain hovering.
    setMouseTracking(true);
}

// repaint() paints synchronously, unlike update(), which only schedules a paint.
void TImage::showNow() { repaint(); }

void TImage::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    if (picture.empty()) {
        p.fillRect(e->rect(), Qt::white);
        return;
    }
    // Wraps the picture's own buffer without a copy, reading three bytes per pixel in B, G, R
    // order and using the picture's row stride. Only the exposed rectangle is drawn.
    QImage view(picture.data(), picture.width(), picture.height(),
                static_cast<qsizetype>(picture.stride()), QImage::Format_BGR888);
    p.drawImage(e->rect().topLeft(), view, e->rect());
    // Beyond the picture (a view larger than its last layout) stays white.
    QRegion rest = QRegion(e->rect()) - QRegion(0, 0, picture.width(), picture.height());
    for (const QRect& r : rest) p.fillRect(r, Qt::white);
}

namespace {
// The position in floating point is rounded to whole widget pixels.
QPoint pointOf(QMouseEvent* e) { return e->position().toPoint(); }
}  // namespace

void TImage::mousePressEvent(QMouseEvent* e) {
    if (onMouseDown) onMouseDown(pointOf(e).x(), pointOf(e).y());
}

void TImage::mouseMoveEvent(QMouseEvent* e) {
    if (onMouseMove) onMouseMove(pointOf(e).x(), pointOf(e).y());
}

void TImage::mouseReleaseEvent(QMouseEvent* e) {
    if (onMouseUp) onMouseUp(pointOf(e).x(), pointOf(e).y());
}

// ---------------------------------------------------------------- grid

GridModel::GridModel(int columns, int rows, QObject* parent)
    : QAbstractTableModel(parent), columns_(columns), rows_(rows),
      cells_(static_cast<size_t>(columns) * static_cast<size_t>(rows)) {}

int GridModel::rowCount(const QModelIndex& parent) const {
    // Grid row 0 is the header, so the view gets one row fewer than the grid has, and never fewer
    // than zero.
    return parent.isValid() ? 0 : std::max(0, rows_ - 1);
}

int GridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    // View row r maps to grid row r + 1, past the header.
    return cell(index.column(), index.row() + 1);
}

QVariant GridModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole) return cell(section, 0);
    return {};
}

void GridModel::setGridRowCount(int rows) {
    // At least one row is kept, so the header row always exists.
    rows = std::max(rows, 1);
    if (rows == rows_) return;
    beginResetModel();
    // Rows that come back after a shrink start empty.
    cells_.resize(static_cast<size_t>(columns_) * static_cast<size_t>(rows));
    // Example: with 3 columns, growing from 2 to 4 rows resizes cells_ to 12 and empties indices 6
    // to 11.
    for (size_t i = static_cast<size_t>(columns_) * static_cast<size_t>(std::min(rows, rows_));
         i < cells_.size(); ++i)
        cells_[i].clear();
    rows_ = rows;
    endResetModel();
}

QString GridModel::cell(int col, int row) const {
    // A cell outside the grid reads as an empty string.
    if (col < 0 || col >= columns_ || row < 0 || row >= rows_) return {};
    return cells_[static_cast<size_t>(row) * static_cast<size_t>(columns_) + static_cast<size_t>(col)];
}

void GridModel::setCell(int col, int row, const QString& text) {
    if (col < 0 || col >= columns_ || row < 0 || row >= rows_) return;
    cells_[static_cast<size_t>(row) * static_cast<size_t>(columns_) + static_cast<size_t>(col)] = text;
    // Row 0 is shown in the horizontal header, so its change is reported as header data; any other
    // row r is reported at view row r - 1.
    if (row == 0) {
        emit headerDataChanged(Qt::Horizontal, col, col);
    } else {
        QModelIndex i = index(row - 1, col);
        emit dataChanged(i, i, {Qt::DisplayRole});
    }
}

TStringGrid::TStringGrid(int columns, int rows, QWidget* parent)
    : QTableView(parent), model_(new GridModel(columns, rows, this)) {
    setModel(model_);
    verticalHeader()->hide();
    // Rows are a fixed 12 pixels high, and the cells cannot be edited in place.
    verticalHeader()->setDefaultSectionSize(12);
    verticalHeader()->setMinimumSectionSize(12);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
}

// ---------------------------------------------------------------- TStatusBar

TStatusBar::TStatusBar(const std::vector<int>& widths, QWidget* parent)
    : QFrame(parent), texts_(widths.size()), widths_(widths) {
    // Each label sits one pixel into its slot at the running x and is 3 pixels narrower than the
    // slot. Example: widths {200, 100, 0} put labels at x 1, 201 and 301 with widths 197, 97 and
    // 0.
    int x = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        auto* label = new QLabel(this);
        label->setGeometry(x + 1, 2, std::max(0, widths[i] - 3), 16);
        // Panel 1 is left without a sunken frame.
        if (i != 1) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panels_.push_back(label);
        x += widths[i];
    }
}

// at() throws std::out_of_range for a panel index that does not exist.
QString TStatusBar::panelText(int i) const { return texts_.at(static_cast<size_t>(i)); }

void TStatusBar::setSpreadAllowed(bool allowed) {
    spreadAllowed_ = allowed;
    // Re-lays out panel 0 so that a spread already shown grows or shrinks at once.
    if (!panels_.empty()) showText(0);
}

void TStatusBar::setPanelText(int i, const QString& text) {
    texts_.at(static_cast<size_t>(i)) = text;
    showText(i);
}

void TStatusBar::showText(int i) {
    QLabel* label = panels_.at(static_cast<size_t>(i));
    const QString& text = texts_.at(static_cast<size_t>(i));
    if (i == 0 && panels_.size() > 1) {
        // A message longer than the first panel spreads over the second while that one
        // has nothing to show (the progress bar there is idle), so a warning is read whole
        // rather than cut off, drawn opaque over the idle bar.
        const int own = std::max(0, widths_[0] - 3);
        // Example: widths {200, 100} give own 197 and wide 297. A text needing 250 pixels spreads
        // to 250, and one needing 400 is capped at 297.
        const int wide = std::max(0, widths_[0] + widths_[1] - 3);
        const int needed = label->fontMetrics().horizontalAdvance(text) + 8;
        const bool spread = needed > own && texts_[1].isEmpty() && spreadAllowed_;
        label->setGeometry(1, 2, spread ? std::min(needed, wide) : own, 16);
        label->setAutoFillBackground(spread);
        if (spread) label->raise();
    }
    // Eliding runs after any change of geometry, so it fits the label's current width. The 2
    // pixels spare keep the text clear of the frame.
    const int room = label->contentsRect().width() - 2;
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(room, 0));
    label->setText(shown);
    // The tool tip carries the whole text only when it was cut short; otherwise it is cleared.
    label->setToolTip(shown == text ? QString() : text);
}

void TStatusBar::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    // Only a last width of 0 means the last panel stretches; fixed panels keep their size.
    if (widths_.empty() || widths_.back() != 0) return;
    QLabel* last = panels_.back();
    // The last panel runs from its own x to 2 pixels short of the bar's right edge, and its text
    // is elided again for the new width.
    last->setGeometry(last->x(), 2, std::max(0, width() - last->x() - 2), 16);
    showText(static_cast<int>(panels_.size()) - 1);
}

}  // namespace vq::ui
