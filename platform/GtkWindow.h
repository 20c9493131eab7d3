// Forms as real windows on the desktop, through GTK 3: the window sink that
// builds a window from a form's controls, shows log lines in its memo as they
// are added, shows progress, and shows message boxes as modal dialogs. Every log
// line still goes to standard output and every message box text to standard
// error, as with the console sink.
//
// Test hook: when the environment variable UPZEM10X_WINDOW_HOLD names a file,
// a form being closed first writes what its window shows to that file and stays
// on the screen until the file is removed; a message box writes its text to the
// same name with ".dialog" appended and closes itself when that file is removed.
#pragma once

// Removes every "--console" from the arguments (argc and argv are updated);
// true when there was one.
bool TakeConsoleSwitch(int& argc, char** argv);

// Opens the desktop's display (named by DISPLAY or WAYLAND_DISPLAY) and makes
// forms real windows from now on. False, and the console sink stays, when
// neither variable is set or the display cannot be opened (a line on standard
// error then says which display failed).
bool StartWindowSystem();
