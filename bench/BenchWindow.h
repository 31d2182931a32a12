// The real main window for the window benchmarks, offscreen: built once per program with
// a settings file of its own, a picture opened, and the view of a large monitor.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/Startup.h"
#include "app/Unit1.h"

namespace vq::bench {

// Builds the windows and opens picture (already written) with the settings file at
// settings. Returns the main window.
inline TForm1* OpenWindow(const char* settings, const QString& picture) {
    TForm1::SettingsPathOverride() = QString::fromLatin1(settings);
    vq::ui::CreateWindows();
    Form1->show();
    QApplication::processEvents();
    Form1->LoadPicture(picture);
    return Form1;
}

// The view of a large monitor; set again after anything that lays the window out anew.
inline void LargeView(TForm1* F) {
    F->MainImage->setGeometry(0, 0, 1900, 1000);
    F->MainImage->picture.resize(1900, 1000);
    F->UpdateScrollRanges();
}

// main() of a window benchmark.
inline int RunWindowBenchmarks(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vq::ui::InitialiseApplication(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace vq::bench
