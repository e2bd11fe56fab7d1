// What the viewer answers before it starts: --help, --version and options
// it does not know.
#pragma once

#include <string>

enum class ViewerRequest { kRun, kHelp, kVersion, kUnknownOption };

// The arguments after the program's name, for the viewer at modulePath.
// "--help" (or "-h") and "--version" are answered whatever the name. An
// argument that starts with "-" is an unknown option (*unknown names it),
// except for a screen saver (a name ending in ".scr"), whose arguments
// belong to the run modes however they look.
ViewerRequest CheckViewerArguments(const char* modulePath, int count,
                                   const char* const* arguments, std::string* unknown);

// The same for the arguments as one text, in the form Windows passes them.
ViewerRequest CheckViewerCommandLine(const char* modulePath, const char* arguments,
                                     std::string* unknown);

// Prints the answer to a request other than kRun (help and version on
// standard output, an unknown option with the usage on standard error)
// and gives the exit status: 0, or 2 for an unknown option. platformHelp
// is the platform's lines of the help text (its run modes).
int PrintViewerAnswer(ViewerRequest request, const std::string& unknown,
                      const char* platformHelp);

// The text PrintViewerAnswer prints, for a message box, and its caption.
std::string ViewerAnswerText(ViewerRequest request, const std::string& unknown,
                             const char* platformHelp);
const char* ViewerCaption();
