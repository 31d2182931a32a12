#pragma once

#include <QString>
#include <string>
#include <vector>

class QApplication;

namespace vq::ui {

// Title, fonts and the help file's place, fixed once at start-up.
void InitialiseApplication(QApplication& app);
// Creates the windows hidden, in this order: Form1, Form2, Form3, AboutBox, Form5.
void CreateWindows();
void DestroyWindows();

// The window's own command line: `velquor [--help | --version] [FILE...]`.
struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    // Run: the pictures to open, the first in this window once it shows, each further
    // one in a window of its own (a file manager hands over every picture selected).
    std::vector<std::string> files;
    std::string error;  // Error: what is wrong, naming the argument at fault
};
// args excludes the program name. Run it on the line Qt has already taken its own
// options (-platform, -style, ...) from: anything else starting with '-' is a mistake.
CommandLine ParseCommandLine(const std::vector<std::string>& args);
std::string VersionText();  // "velquor 1.0\n"
std::string ShortUsage();
std::string FullUsage();

// Whether exeDir is where the program is installed: the install's bin folder built in
// (installBinDir), or a bin folder whose tree was installed or moved under another prefix,
// which shows by the help page sitting where the install puts it.
bool IsInstalledFolder(const QString& exeDir, const QString& installBinDir);
// The settings file for the executable exeFile. Beside it (named after it, extension
// .INI) unless it is installed; an installed program keeps it in the user's configuration
// folder, $XDG_CONFIG_HOME/velquor/velquor.INI, unless a file beside it already exists.
QString SettingsFileFor(const QString& exeFile, bool installed, const QString& xdgConfigHome,
                        const QString& home);
// The settings file and help page of the running program.
QString RunningSettingsFile();
QString RunningHelpFile();
// Makes the folder that holds path; the settings writer only replaces files.
void MakeFolderFor(const QString& path);

}  // namespace vq::ui
