// What lives for the whole run besides the Settings record and the program
// directory: the results file the graph is offered next. The program's entry
// owns it and hands it to the menu actions that read or set it.
#pragma once

#include <string>

namespace zel {

struct ProgramState {
  // A results file name for the graph: from the command line, then the file
  // of the last battery test.
  std::string graph_path;
  // Set when the command line named a results file: the first menu pass
  // then starts the graph without a key.
  bool auto_graph = false;
};

}  // namespace zel
