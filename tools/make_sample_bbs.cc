// Lays out the sample BBS: copies the text files of a sample tree with DOS
// line ends and builds its binary files (CONFIG.RA, USERSIDX.BBS) from the
// tables below.
//
//   make_sample_bbs <sample tree> <target directory>
#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/bbs_tree.h"
#include "fixtures/ra_config.h"
#include "fixtures/user_index.h"

namespace {

// The BBS's users: name and alias.
const std::vector<std::pair<std::string, std::string>> kUsers = {
    {"Sam Sysop", "Sysop"},
    {"Jane Roe", ""},
    {"John Doe", "Johnny"},
};

const kelto::fixtures::RaConfigFields kRaConfig = {
    .userIndexDir = "C:\\RA",
    .logPath = "C:\\RA\\RA.LOG",
};

bool isText(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return extension == "CFG" || extension == "MSG" || extension == "LOG" || extension == "CTL" ||
         extension == "TXT";
}

std::string withCrLf(const std::string& text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) result += '\r';
    result += text[i];
  }
  return result;
}

// Copies every file below `from` (relative path `relative`) into the tree.
void copyTree(const kelto::fixtures::BbsTree& tree, const std::string& from,
              const std::string& relative) {
  DIR* dir = ::opendir((from + relative).c_str());
  if (dir == nullptr) throw std::runtime_error("cannot read " + from + relative);
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  for (const std::string& name : names) {
    if (name == "." || name == ".." || name == "README.md") continue;
    const std::string path = relative + name;
    struct stat info;
    if (::stat((from + path).c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      tree.makeDirectory(path);
      copyTree(tree, from, path + "/");
      continue;
    }
    std::string bytes;
    if (FILE* file = std::fopen((from + path).c_str(), "rb")) {
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
      std::fclose(file);
    }
    tree.write(path, isText(name) ? withCrLf(bytes) : bytes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <sample tree> <target directory> <kelto executable>\n", argv[0]);
    return 2;
  }
  try {
    std::string from = argv[1];
    if (from.back() != '/') from += '/';
    kelto::fixtures::BbsTree tree(argv[2], argv[3]);
    copyTree(tree, from, "");
    tree.writeRaConfig(kRaConfig);
    std::vector<kelto::fixtures::UserIndexRecord> records;
    for (const auto& [name, alias] : kUsers) records.push_back(kelto::fixtures::userRecord(name, alias));
    tree.write("ra/USERSIDX.BBS", kelto::fixtures::buildUserIndex(records));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_sample_bbs: %s\n", e.what());
    return 1;
  }
  return 0;
}
