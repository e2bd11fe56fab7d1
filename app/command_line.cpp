/*
 * Decides from the arguments whether the viewer runs or only answers, and words that answer.
 * CheckViewerCommandLine splits a single text into words and hands them to CheckViewerArguments,
 * whose ViewerRequest and unknown option are what PrintViewerAnswer and ViewerAnswerText take.
 * Both give the same text, since the printing one calls the other.
 */
#include "app/command_line.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/view360.h"
#include "version.h"

namespace {

constexpr char kUsage[] =
    "usage: vorit [FILE]\n"
    "Shows a full-sphere panorama on the whole screen: the one this viewer carries,\n"
    "or FILE, a \".360\" panorama, a \".pan\" tour or an equirectangular JPEG or PNG\n"
    "photo. Look around with the mouse or the cursor keys, zoom with the wheel or\n"
    "Page Up and Page Down; F1 shows the keys, F5 keeps the panorama among the\n"
    "places and as the screen saver, F9 shows the places, Esc ends.\n"
    "\n"
    "  --help      print this text\n"
    "  --version   print the version\n";

bool IsScreenSaver(const char* modulePath) {
  long handle = 0;
  return DecideRunMode(modulePath, "", &handle) != RunMode::kProgram;
}

}  // namespace

ViewerRequest CheckViewerArguments(const char* modulePath, int count,
                                   const char* const* arguments, std::string* unknown) {
  // The whole list is searched for help and version before an option is refused, so "--bogus
  // --help" gives the help instead of an error.
  for (int i = 0; i < count; ++i) {
    const char* a = arguments[i];
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) return ViewerRequest::kHelp;
    if (std::strcmp(a, "--version") == 0) return ViewerRequest::kVersion;
  }
  if (IsScreenSaver(modulePath)) return ViewerRequest::kRun;
  for (int i = 0; i < count; ++i) {
    // A lone "-" passes as an ordinary argument; an empty one fails the first test, so its second
    // character is not read.
    if (arguments[i][0] == '-' && arguments[i][1]) {
      *unknown = arguments[i];
      return ViewerRequest::kUnknownOption;
    }
  }
  return ViewerRequest::kRun;
}

ViewerRequest CheckViewerCommandLine(const char* modulePath, const char* arguments,
                                     std::string* unknown) {
  char** words = nullptr;
  const int count = SplitCommandLine(arguments, &words);
  const ViewerRequest request = CheckViewerArguments(modulePath, count, words, unknown);
  // The words can be freed here because *unknown is a std::string with its own copy of the option.
  FreeArguments(words);
  return request;
}

std::string ViewerAnswerText(ViewerRequest request, const std::string& unknown,
                             const char* platformHelp) {
  if (request == ViewerRequest::kVersion) return std::string("vorit ") + VORIT_VERSION + "\n";
  // platformHelp follows directly, so kUsage has to end with a newline.
  const std::string help = std::string(kUsage) + platformHelp;
  if (request == ViewerRequest::kUnknownOption) return "vorit: unknown option " + unknown + "\n" + help;
  return help;
}

int PrintViewerAnswer(ViewerRequest request, const std::string& unknown,
                      const char* platformHelp) {
  const bool error = request == ViewerRequest::kUnknownOption;
  FILE* out = error ? stderr : stdout;
  std::fputs(ViewerAnswerText(request, unknown, platformHelp).c_str(), out);
  std::fflush(out);
  return error ? 2 : 0;
}

const char* ViewerCaption() { return WindowClassName(); }
