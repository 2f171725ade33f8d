// Lays out the sample BBS: copies the text files of a sample tree with DOS
// line ends, builds its binary files (CONFIG.RA, USERSIDX.BBS) from readable
// tables and installs the executable in its program directory.
//
//   make_sample_bbs <sample tree> <target directory> <kelto executable>
#include <cstdio>
#include <exception>

#include "fixtures/bbs_tree.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <sample tree> <target directory> <kelto executable>\n",
                 argv[0]);
    return 2;
  }
  try {
    kelto::fixtures::BbsTree tree(argv[2], argv[3]);
    tree.installSample(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_sample_bbs: %s\n", e.what());
    return 1;
  }
  return 0;
}
