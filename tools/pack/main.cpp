// vorit-pack: builds viewers carrying a payload and looks into them.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/system.h"
#include "tools/pack/commands.h"
#include "tools/pack/files.h"
#include "tools/pack/tour_folder.h"
#include "version.h"

namespace {

// run gets the arguments after the command's name and returns the program's exit code. usage
// starts with the command's name, because PrintUsage puts "vorit-pack " in front of it.
struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;
};

// Find and PrintUsage both work from this table, so a new command needs just a row here, and the
// rows' order is the order of the help text. PrintUsage prefixes the first line of a usage text
// alone: further lines carry their own indent, and further forms of a command their own
// "vorit-pack".
const Command kCommands[] = {
    {"build", RunBuild,
     "build --viewer VIEWER --out OUT [ITEM...] append ITEMs (FILE or NAME=FILE) to a copy of VIEWER;\n"
     "      adds the provisional interface images when none are given, puts the \".360\" item last;\n"
     "      without a \".360\" item the viewer is a places browser (or, as \".scr\", a slide show);\n"
     "      refuses a \".360\" item that is no panorama, and a \".pan\" tour without a link or with a\n"
     "      line that begins with a quote but is no link"},
    {"list", RunList, "list FILE                                 index, name, size and body offset of each item"},
    {"extract", RunExtract, "extract FILE NAME OUT                     write item NAME's body, descrambled"},
    {"panorama", RunPanorama,
     "panorama --faces FRONT RIGHT BACK LEFT TOP BOTTOM --out NAME.360 [OPTIONS]\n"
     "  vorit-pack panorama --tiles T0 T1 ... --layout cube|26 --out NAME.360 [OPTIONS]\n"
     "      square JPEG tiles to a panorama file: cube textures front, right, back, left, top,\n"
     "      bottom; 26: 22 textures, 0-3 the triangle pairs (tiles 0-3 with 16-19), 4-15 the\n"
     "      tiles 4-15, 16-21 the tiles 20-25. OPTIONS: --border N (2), --first N (cube 1, 26 4),\n"
     "      --area-grid COLUMNS ROWS (all cells allowed) or --area FILE (COLUMNS ROWS, then\n"
     "      first and last column of each row, then first and last row of each column)\n"
     "  vorit-pack panorama --equirect PICTURE --layout cube|26 --out NAME.360 [OPTIONS]\n"
     "  vorit-pack panorama --cube-faces FACE... --layout cube|26 --out NAME.360 [OPTIONS]\n"
     "  vorit-pack panorama --repack FILE --layout cube|26 --out NAME.360 [OPTIONS]\n"
     "      a JPEG or PNG picture of the sphere (2:1, or placed by its GPano metadata, or partial\n"
     "      with --hfov DEG and/or --vfov DEG, centred straight ahead; the metadata's initial\n"
     "      heading is turned straight ahead), or six square faces named by direction (front=F or a\n"
     "      file name holding front, right, back, left, top or bottom, or a skybox's words:\n"
     "      ft rt bk lf up dn, or pz px nz nx py ny (posz posx negz negx posy negy) for front\n"
     "      right back left top bottom, +z forward as in Direct3D; top and bottom with the\n"
     "      front face below and above them), or the panorama of a \".360\" or viewer, rendered\n"
     "      into tiles. OPTIONS: --tile N (a power of two; from the picture's resolution),\n"
     "      --quality Q (90), --subsampling 444|422|420 (420), --thumbnail-yaw DEG,\n"
     "      --thumbnail-pitch DEG (0, 0). Pictures of at most 536870912 pixels are read\n"
     "      (32768 x 16384; 16384 x 8192 panoramas and larger convert), the textures of a\n"
     "      --repack source together as many; a file too short for the picture its header\n"
     "      promises, and an arithmetic-coded JPEG, are refused before anything is allocated"},
    {"tiles", RunTiles, "tiles FILE DIR                            the texture images of the panorama as DIR/0.jpg, 1.jpg, ..."},
    {"info", RunInfo,
     "info FILE|FOLDER                          form, tiles, textures, view area, thumbnail, trailer,\n"
     "      payload items of a viewer or \".360\" file; of a tour folder also whether each link\n"
     "      finds its viewer; of a JPEG or PNG picture its size, GPano metadata and where it lies\n"
     "      on the sphere. Damage is reported and gives exit code 1"},
    {"tour", RunTour,
     "tour --viewer VIEWER --out DIR TOUR.pan PANORAMA.360...\n"
     "      one viewer per panorama, DIR/360_AREA.exe (AREA from the panorama's file name),\n"
     "      each carrying the tour as \"360.pan\"; every area the tour names must be given"},
    {"link", RunLink,
     "link FROM TO --spot YAW PITCH FOV [--start YAW PITCH FOV]\n"
     "      prints the tour line for a link spot in FROM leading to TO (start: the spot's yaw,\n"
     "      pitch 0, field of view 83.974)"},
};

// The usage of every command, or of one, on out.
void PrintUsage(FILE* out, const Command* only = nullptr) {
  // With a command given, its usage stands alone, without the list of the others.
  if (only) {
    std::fprintf(out, "usage: vorit-pack %s\n", only->usage);
    return;
  }
  // help and --version are handled in main and have no row in the table, so their lines are added
  // by hand after the loop.
  std::fputs("usage: vorit-pack COMMAND ...\n", out);
  for (const Command& command : kCommands) std::fprintf(out, "  vorit-pack %s\n", command.usage);
  std::fputs("  vorit-pack help [COMMAND]                            this text, or the usage of COMMAND\n"
             "  vorit-pack --version                                 the version\n", out);
}

// For a wrong command line: the text goes to standard error with exit code 2, the same value as
// kOptionError. Help that was asked for goes to standard output with exit code 0.
int Usage() {
  PrintUsage(stderr);
  return 2;
}

// The name must match exactly, as abbreviations are not resolved; null when no command has it.
const Command* Find(const std::string& name) {
  for (const Command& command : kCommands)
    if (name == command.name) return &command;
  return nullptr;
}

// "help", "--help" or "-h", alone or with the command whose usage is wanted.
int Help(const std::vector<std::string>& arguments) {
  // arguments[0] is the help word itself, so a size of 2 means one command was named, and more
  // than 2 is an error.
  if (arguments.size() > 2) return Usage();
  if (arguments.size() == 1) {
    PrintUsage(stdout);
    return 0;
  }
  const Command* command = Find(arguments[1]);
  if (!command) {
    std::fprintf(stderr, "vorit-pack: unknown command %s\n", arguments[1].c_str());
    return Usage();
  }
  PrintUsage(stdout, command);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The commands read their arguments in UTF-8 on every system.
  std::vector<std::string> arguments = plat::ProgramArguments(argc, argv);
  // The list holds no program name: its first element is the command.
  if (arguments.empty()) return Usage();
  const std::string& first = arguments[0];
  // Tested before the table is searched, so a command by one of these names could not be reached.
  if (first == "help" || first == "--help" || first == "-h") return Help(arguments);
  if (first == "--version") {
    std::printf("vorit-pack %s\n", VORIT_VERSION);
    return 0;
  }
  const Command* command = Find(first);
  if (!command) {
    // An empty first argument is fine here: first[0] is then the terminating zero, and the message
    // says "command".
    std::fprintf(stderr, "vorit-pack: unknown %s %s\n", first[0] == '-' ? "option" : "command",
                 first.c_str());
    return Usage();
  }
  // "vorit-pack COMMAND ... --help" asks for that command's usage.
  for (size_t i = 1; i < arguments.size(); ++i)
    if (arguments[i] == "--help" || arguments[i] == "-h") {
      // Found anywhere after the command, the request wins before the command runs, so it works
      // with incomplete options too. An option's value that is exactly "-h" also counts as the
      // request.
      PrintUsage(stdout, command);
      return 0;
    }
  // The pointers lead into the strings of arguments, which must stay unchanged until the command
  // returns. They are writable, as the char** of run demands.
  std::vector<char*> options;
  for (size_t i = 1; i < arguments.size(); ++i) options.push_back(arguments[i].data());
  // Ends the list with a null pointer as in main's own argv. It is left out of the count: "extract
  // FILE NAME OUT" gives four pointers and an argc of 3.
  options.push_back(nullptr);
  const int status = command->run(int(options.size() - 1), options.data());
  // The command has already said what is wrong with its options, and its usage follows that
  // message. Other failures, such as an unreadable file, return a different code and print no
  // usage.
  if (status == kOptionError) PrintUsage(stderr, command);
  return status;
}
