// The system's files and processors, for the code that the viewer shares
// with the tools, which have no window system.
//
// Paths are UTF-8. On Windows the files are opened through the system's
// wide calls, so names in any script reach them; a path that is not valid
// UTF-8 is read in the ANSI code page, as names from outside may come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace plat {

// The separator the platform builds paths with ("/" or "\\").
extern const char* const kPathSeparator;

// True for the characters that end a folder in a path ('/', and on
// Windows also '\\' and the ':' of a drive).
bool IsPathSeparator(char c);

// The program's arguments after its name, in UTF-8: argv itself on Linux,
// the wide command line on Windows (whose console then shows UTF-8 text).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// fopen with a UTF-8 path.
FILE* OpenFile(const char* path, const char* mode);

enum class PathKind { kMissing, kFile, kFolder, kOther };
PathKind KindOfPath(const char* path);

// Makes the folder (its parent must exist); true also when it is there.
bool MakeFolder(const char* path, std::string* error);

// The names in a folder, those that begin with '.' left out, unsorted.
bool FolderNames(const char* path, std::vector<std::string>* names, std::string* error);

// Writes the bytes into a new temporary file beside path and renames it
// into place, so that path holds either its old or its whole new content;
// mode gives the new file's permission bits before the umask (POSIX only).
bool WriteFileReplacing(const char* path, const void* bytes, size_t size, unsigned mode,
                        std::string* error);

// True when the stream writes to a terminal (where progress may be shown).
bool IsTerminal(FILE* stream);

// The processors this process may run on: fewer than the machine has under
// an affinity mask or a container's limit. At least 1.
int32_t UsableCores();

}  // namespace plat
