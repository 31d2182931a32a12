#pragma once

#include <QIcon>

namespace vq::ui {

// Tool-bar glyphs (image list indices 0..5, then the fit-to-window and redo glyphs) and
// the program icon, drawn in code.
enum class Glyph {
    Open = 0, ZoomIn = 1, ZoomOut = 2, End = 3, Scan = 4, Undo = 5, Fit = 6, Redo = 7
};
QIcon GlyphIcon(Glyph g);
QIcon ProgramIcon();

}  // namespace vq::ui
