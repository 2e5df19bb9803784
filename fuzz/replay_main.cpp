// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds a fuzz target each file of the folders (or files) named on the
// command line once, in name order, the way libFuzzer reads its corpus
// folders: the seeds then run in every build, without libFuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

/// The plain files at `path`: itself, or every one below it.
std::vector<std::filesystem::path> InputsAt(const std::filesystem::path& path, std::error_code& ec) {
  std::vector<std::filesystem::path> inputs;
  if (!std::filesystem::is_directory(path, ec)) {
    if (std::filesystem::is_regular_file(path, ec)) {
      inputs.push_back(path);
    }
    return inputs;
  }
  for (std::filesystem::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) {
      inputs.push_back(it->path());
    }
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

bool ReadInput(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return in.is_open() && !in.bad();
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER_OR_FILE...\n", argv[0]);
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    const auto inputs = InputsAt(argv[i], ec);
    // A seed folder that vanished or is empty would pass unnoticed.
    if (ec || inputs.empty()) {
      std::fprintf(stderr, "%s: no inputs read%s%s\n", argv[i], ec ? ": " : "", ec ? ec.message().c_str() : "");
      return 1;
    }
    std::vector<std::uint8_t> bytes;
    for (const auto& input : inputs) {
      if (!ReadInput(input, bytes)) {
        std::fprintf(stderr, "%s: cannot read\n", input.c_str());
        return 1;
      }
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%s: %zu inputs\n", argv[i], inputs.size());
  }
  return 0;
}
