// Writes the panel's start picture to the file named on the command line.
// After changing the mark in builtin_bmp.cpp, rebuild and run from the source
// root:  build/display/make_builtin_bmp display/builtin.bmp

#include <fstream>
#include <iostream>

#include "display/builtin_bmp.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_builtin_bmp OUTPUT.bmp\n";
    return 2;
  }
  const auto bytes = display::BuiltinBmpFile();
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "make_builtin_bmp: cannot write " << argv[1] << '\n';
    return 1;
  }
  return 0;
}
