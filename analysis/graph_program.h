// The graph of a results file, from the main menu or the command line:
// the reader's steps, a title, the curves on the screen, and printing
// where a printer is ready.
#pragma once

#include <string>

namespace zel {

constexpr const char* TITLE_PROMPT =
    "Enter a title that you want printed with your discharge curve\n   [";
constexpr const char* SAME_SCALE_QUESTION =
    "Do you want the scales for both Y-axis to be the same? (y/N) ";

// `graph_path` is the file to suggest (empty: none); it holds the file
// chosen afterwards.
void graph_program(std::string& graph_path);

}  // namespace zel
