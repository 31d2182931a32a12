#pragma once

class QApplication;

namespace vq::ui {

// Title, fonts and the help file's place, fixed once at start-up.
void InitialiseApplication(QApplication& app);
// Creates the windows hidden, in this order: Form1, Form2, Form3, AboutBox, Form5.
void CreateWindows();
void DestroyWindows();

}  // namespace vq::ui
