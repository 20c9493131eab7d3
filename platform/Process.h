// Processes, the command line and the temporary folder of the updater.
#pragma once

#include <string>

// Terminates at once (SIGKILL) every process whose executable name equals
// ExeName, compared after upper-casing the letters a to z. A process matches when
// the file-name part of its executable, its command name or the first element of
// its command line (whole or its file-name part, "/" and "\" both separating)
// equals the name. The calling process is never terminated; processes that may
// not be signalled are passed over. Returns whether the last termination tried
// succeeded (false when no process matched).
bool KillProcessesByName(const std::string& ExeName);

// Starts FileName (expanded to a full path) detached from this process: in a
// session of its own, standard streams on /dev/null, working directory the
// folder of the program. Does not wait; failures are not reported.
void LaunchProgram(const std::string& FileName);

// The temporary folder: $TMPDIR when set and not empty, else "/tmp".
std::string TempFolder();

// Full path of the running executable, symbolic links resolved.
std::string ExecutablePath();

// The command line of the program, kept by the program start.
void SetCommandLine(int argc, char** argv);
// Number of arguments after the program name.
int ParamCount();
// Argument Index (0 is the program name); empty when out of range.
std::string ParamStr(int Index);

// A process this program starts to do one part of its work is told so by a
// token: 32 hexadecimal digits from the system's random source, given in its
// environment and written as the first line of a file only the starter made,
// open as the started process's fd. Variables left in an environment cannot
// make a process take such a part: it also needs the file.
std::string RandomToken();
// Whether fd is a plain file whose first line is token.
bool FdStartsWithToken(int fd, const std::string& token);
