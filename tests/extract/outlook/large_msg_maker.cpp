// SPDX-License-Identifier: GPL-3.0-or-later
// large_msg_maker FILE MIB: writes an Outlook message file with one
// attachment of MIB MiB of pseudo-random bytes, for the memory benchmark
// of the .msg reader (bench/README.md). Memory of this maker is no concern.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "extract/outlook/msg_builder.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: large_msg_maker FILE MIB\n";
    return 64;
  }
  const std::size_t bytes = static_cast<std::size_t>(std::strtoul(argv[2], nullptr, 10)) << 20;
  std::string data(bytes, '\0');
  std::uint32_t state = 12345;
  for (char& c : data) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  pw::test::outlook::MsgStorage message;
  message.Unicode(0x0037, "Large");
  message.Attachment(0).Long(0x3705, 1).Unicode(0x3707, "large.bin").Binary(0x3701, data);
  const std::string file = message.Build();
  std::ofstream(argv[1], std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
  return 0;
}
