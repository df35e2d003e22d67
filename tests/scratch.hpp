#pragma once
// A scratch folder of a test's own, removed with everything in it; and what is in one.
#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace vespera::test {

struct Scratch {
  Scratch() {
    char tmpl[] = "/tmp/vespera-render-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~Scratch() { std::system(("rm -rf '" + dir + "'").c_str()); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string operator/(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
};

// The names in a folder and its subfolders (as "sub/name"), sorted; hidden ones too.
inline std::vector<std::string> listing(const std::string& dir, const std::string& prefix = "") {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      names.push_back(prefix + name);
      if (e->d_type == DT_DIR) {
        for (const std::string& n : listing(dir + "/" + name, prefix + name + "/")) names.push_back(n);
      }
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vespera::test
