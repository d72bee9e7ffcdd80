// tesmar: compresses 16/256-colour BMP files into QVZ files and expands them.
#include "driver/program.h"

int main(int argc, char** argv) { return tesmar::runProgram(argc, argv); }
