// SPDX-License-Identifier: GPL-3.0-or-later
// outlook_seeds FOLDER: writes the fuzz seeds of fuzz/corpus/outlook_fuzz/,
// small message files made by the test builder, into FOLDER.
#include <fstream>
#include <iostream>
#include <string>

#include "extract/outlook/msg_builder.h"

using pw::test::outlook::MsgStorage;

namespace {

// Builds the whole message first and writes it in binary mode, so the CR LF and the non-ASCII
// bytes in the data reach the seed unchanged.
void Save(const std::string& folder, const std::string& name, const MsgStorage& message) {
  const std::string bytes = message.Build();
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: outlook_seeds FOLDER\n";
    return 64;
  }
  const std::string folder = argv[1];

  // The first seed has two attachments that both carry 0x3705 with value 1 but differ in
  // everything else: the first uses Unicode strings and seven bytes of data, the second uses 8-bit
  // strings, one holding a windows-1252 byte, and 4200 bytes of data.
  MsgStorage files;
  files.Unicode(0x0037, "Two files \u2713");
  files.Attachment(0)
      .Long(0x3705, 1)
      .Unicode(0x3707, "report.txt")
      .Unicode(0x370E, "text/plain")
      .Binary(0x3701, "hello\r\n");
  files.Attachment(1)
      .Long(0x3705, 1)
      .String8(0x3704, "DATA~1.BIN")
      .String8(0x3001, "data \xE9")
      .Binary(0x3701, std::string(4200, 'x'));
  Save(folder, "two-files.msg", files);

  // The second seed nests one message inside another and adds a storage holding a 16-byte stream,
  // so that a reader must go down two levels to reach inner.txt.
  MsgStorage embedded;
  embedded.String8(0x0037, "Outer");
  embedded.Storage("__nameid_version1.0").Stream("__substg1.0_00020102", std::string(16, 'g'));
  // The outer message owns the inner one, which is filled through this reference before the outer
  // message is saved, so those changes are part of its build.
  MsgStorage& inner = embedded.Attachment(0).Unicode(0x3001, "Inner").EmbeddedMessage();
  inner.Unicode(0x0037, "Inner");
  inner.Attachment(0).Long(0x3705, 1).Unicode(0x3707, "inner.txt").Binary(0x3701, "inner");
  Save(folder, "embedded.msg", embedded);

  // The third seed has no message properties and no binary data property: one attachment has value
  // 2 and only a path-like name, and the other has value 6 with its data as a storage holding a
  // CONTENTS stream.
  MsgStorage other;
  other.Attachment(0).Long(0x3705, 2).Unicode(0x3707, "\\\\server\\file.doc");
  other.Attachment(1).Long(0x3705, 6).Storage("__substg1.0_3701000D").Stream("CONTENTS", "ole object");
  Save(folder, "reference-and-object.msg", other);
  return 0;
}
