// quorvanel-modgen SCORE OUTPUT: writes the module the score describes.
// Exit code 0 on success; 1 with a message on standard error when the score
// cannot be read or is faulty, or the output cannot be written (a partial
// output file is removed, so the build never keeps a broken module).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/modgen/modgen.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: quorvanel-modgen SCORE OUTPUT.mod\n";
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "quorvanel-modgen: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!modgen::build_module(text.str(), argv[1], bytes, error)) {
    std::cerr << "quorvanel-modgen: " << error << "\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "quorvanel-modgen: cannot write " << argv[2] << "\n";
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
