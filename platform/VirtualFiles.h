// In-process virtual files: files that this process reaches by their names
// while no other user can read them and none of them is left behind on disk.
//
// A virtual file lives in a private folder (mode 0700) of its own on a memory
// file system (/dev/shm; the temporary folder when that is missing), under a
// name chosen by this layer; the name the program uses (for example
// AppPath + "CHUANMETA.FDB") is mapped to it. Files are created with mode 0600.
// The folder and everything in it are removed when the process ends normally
// (exit), on SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGABRT (then the signal's
// default action follows), and, for any other end of the process (SIGKILL, a
// crash), by a small guard process that waits for this process to go.
//
// Whoever opens a file by name where the file may be virtual maps the name
// first:
//
//     std::string path = ResolveVirtualFile(name);  // unchanged when not virtual
//
// The database access layer does this with the database name before it
// attaches (the embedded engine then opens the real path), just as the
// original platform's layer intercepted file opens.
//
// Start-up sequence of the program (before anything creates a virtual file):
//     InitVirtualFiles();
//     UnpackReferenceDatabase();
// InitVirtualFiles installs the clean-up handlers: install no other handler
// for those signals afterwards, or call ShutdownVirtualFiles from it.
#pragma once

#include <stdexcept>
#include <string>

class EVirtualFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Starts the layer: makes the private folder, installs the exit and signal
// clean-up and starts the guard process. Safe to call again; the functions
// below call it themselves when needed. Raises when the folder cannot be made.
void InitVirtualFiles();

// Creates a new, empty virtual file of this name (it must not exist yet as a
// virtual file) and returns a file descriptor open for writing; the caller
// closes it. What is written is read back by opening the name (mapped with
// ResolveVirtualFile). Raises on failure.
int CreateVirtualFile(const std::string& name);

// While enabled, every file that the program creates through
// PrepareFileCreation becomes a virtual file as well.
void SetVirtualFileCreation(bool enabled);
bool VirtualFileCreationEnabled();

// The real path behind a virtual file's name, or the name unchanged when it is
// not the name of a virtual file.
std::string ResolveVirtualFile(const std::string& name);

// True when the name is that of a virtual file.
bool IsVirtualFile(const std::string& name);

// The path at which a file of this name is to be created: its real path when
// the name is already virtual or virtual creation is enabled (the name then
// becomes virtual), the name itself otherwise.
std::string PrepareFileCreation(const std::string& name);

// Removes a virtual file that is no longer needed by name. Nothing happens for
// a name that is not virtual.
void ReleaseVirtualFile(const std::string& name);

// Removes every virtual file and the private folder. Runs by itself at exit.
void ShutdownVirtualFiles();

// The private folder (empty before InitVirtualFiles).
std::string VirtualFilesFolder();
