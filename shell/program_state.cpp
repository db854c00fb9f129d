#include "shell/program_state.h"

namespace zel {

std::string& graph_path() {
  static std::string path;
  return path;
}

bool& auto_graph() {
  static bool flag = false;
  return flag;
}

}  // namespace zel
