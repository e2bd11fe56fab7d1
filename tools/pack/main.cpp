// vorit-pack: builds viewers carrying a payload and looks into them.
#include <cstdio>
#include <cstring>

#include "tools/pack/commands.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;
};

const Command kCommands[] = {
    {"build", RunBuild,
     "build --viewer VIEWER --out OUT ITEM...   append ITEMs (FILE or NAME=FILE) to a copy of VIEWER;\n"
     "      adds the provisional interface images when none are given, puts the \".360\" item last"},
    {"list", RunList, "list FILE                                 index, name, size and body offset of each item"},
    {"extract", RunExtract, "extract FILE NAME OUT                     write item NAME's body, descrambled"},
    {"panorama", RunPanorama,
     "panorama --faces FRONT RIGHT BACK LEFT TOP BOTTOM --out NAME.360 [OPTIONS]\n"
     "  vorit-pack panorama --tiles T0 T1 ... --layout cube|26 --out NAME.360 [OPTIONS]\n"
     "      square JPEG tiles to a panorama file: cube textures front, right, back, left, top,\n"
     "      bottom; 26: 22 textures, 0-3 the triangle pairs (tiles 0-3 with 16-19), 4-15 the\n"
     "      tiles 4-15, 16-21 the tiles 20-25. OPTIONS: --border N (2), --first N (cube 1, 26 4),\n"
     "      --area-grid COLUMNS ROWS (all cells allowed) or --area FILE (COLUMNS ROWS, then\n"
     "      first and last column of each row, then first and last row of each column)"},
};

int Usage() {
  std::fputs("usage: vorit-pack COMMAND ...\n", stderr);
  for (const Command& command : kCommands) std::fprintf(stderr, "  vorit-pack %s\n", command.usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  for (const Command& command : kCommands)
    if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 2, argv + 2);
  std::fprintf(stderr, "vorit-pack: unknown command %s\n", argv[1]);
  return Usage();
}
