#include "shell/run_program.h"

int main(int argc, char** argv) { return zel::run_program(argc, argv); }
