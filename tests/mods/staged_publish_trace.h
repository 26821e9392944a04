// Reads an strace log (openat, fsync and rename calls) of one staged installation: which paths
// below the staging folder were forced to disk before the rename that published it.
#pragma once

#include <fstream>
#include <map>
#include <set>
#include <string>

namespace modtrace {

struct StagedPublish {
  bool renamed = false;
  std::string staging;
  std::set<std::string> synced;
};

// `destination` is the published folder's path text as it appears in the rename call.
inline StagedPublish read_staged_publish(const std::string& log, const std::string& destination) {
  StagedPublish out;
  std::ifstream in(log);
  std::string line;
  std::map<std::string, std::string> fd_path;
  while (std::getline(in, line)) {
    const std::size_t st = line.find("/.staging-");
    if (line.rfind("openat(", 0) == 0 && st != std::string::npos && line.find("O_RDONLY") != std::string::npos) {
      const std::size_t q1 = line.find('"'), q2 = line.find('"', q1 + 1);
      const std::size_t eq = line.rfind("= ");
      if (q1 == std::string::npos || q2 == std::string::npos || eq == std::string::npos) continue;
      const std::string fd = line.substr(eq + 2);
      if (fd.empty() || fd[0] == '-') continue;
      fd_path[fd] = line.substr(q1 + 1, q2 - q1 - 1);
    } else if (line.rfind("fsync(", 0) == 0 && line.substr(line.find(')')).find("= 0") != std::string::npos) {
      const std::string fd = line.substr(6, line.find(')') - 6);
      if (fd_path.count(fd)) out.synced.insert(fd_path[fd]);
    } else if (line.rfind("rename", 0) == 0 && st != std::string::npos && line.find(destination) != std::string::npos) {
      const std::size_t q1 = line.find('"');
      out.staging = line.substr(q1 + 1, line.find('"', q1 + 1) - q1 - 1);
      out.renamed = true;
      break;
    }
  }
  return out;
}

}  // namespace modtrace
