// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile messages, made here at test time: each is handed to the real
// parcelwick-extract in a child process that works inside a sandbox folder.
// For every message: the tool ends by itself (no crash, no sanitizer
// finding), its peak memory stays under a stated bound, whatever could not
// be done is reported (what and where), and nothing appears anywhere but as
// a complete file directly in the output folder.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "extract/extraction_run.h"
#include "support/child_process.h"
#include "support/fake_host.h"
#include "support/report_recorder.h"
#include "support/temp_dir.h"

namespace pw::test {
namespace {

namespace fs = std::filesystem;

// The promise on memory: peak resident memory of one run over one of these
// messages. The largest is the message of 100,000 parts, whose part tree
// alone takes about 200 MiB in GMime (some 2 KiB a part); the sanitizer
// build pads every allocation.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakRssBoundMiB = 1024;
#else
constexpr long kPeakRssBoundMiB = 384;
#endif

constexpr const char* kHead = "From: sender@example.test\r\nSubject: hostile\r\nMIME-Version: 1.0\r\n";

std::string Part(const std::string& headers, const std::string& body) { return headers + "\r\n" + body + "\r\n"; }

/// A part saved as an attachment, with `nameParameters` after the
/// disposition (e.g. `filename="a.txt"`).
std::string Attachment(const std::string& nameParameters, const std::string& body = "x",
                       const std::string& encoding = "7bit") {
  return Part("Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: " + encoding +
                  "\r\nContent-Disposition: attachment; " + nameParameters + "\r\n",
              body);
}

/// A message of one multipart/mixed holding `parts`.
std::string Mixed(const std::vector<std::string>& parts, const std::string& head = kHead) {
  std::string message = head + "Content-Type: multipart/mixed; boundary=\"hb\"\r\n\r\n";
  for (const auto& part : parts) {
    message += "--hb\r\n" + part;
  }
  return message + "--hb--\r\n";
}

/// An attachment "shallow.txt" at the top, then `levels` multiparts nested
/// in each other with an attachment "deep.txt" in the innermost.
std::string Nested(int levels) {
  std::string message = std::string(kHead) + "Content-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n--b0\r\n" +
                        Attachment("filename=\"shallow.txt\"", "shallow");
  for (int i = 1; i < levels; ++i) {
    message += "--b" + std::to_string(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=\"b" + std::to_string(i) +
               "\"\r\n\r\n";
  }
  message += "--b" + std::to_string(levels - 1) + "\r\n" + Attachment("filename=\"deep.txt\"", "deep");
  for (int i = levels - 1; i >= 0; --i) {
    message += "--b" + std::to_string(i) + "--\r\n";
  }
  return message;
}

/// `count` parts; every thousandth is an attachment "p<i>.txt" holding "part <i>".
std::string ManyParts(int count) {
  std::vector<std::string> parts;
  parts.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::string body = "part " + std::to_string(i);
    parts.push_back(i % 1000 == 0 ? Attachment("filename=\"p" + std::to_string(i) + ".txt\"", body)
                                  : Part("Content-Type: text/plain\r\n", body));
  }
  return Mixed(parts);
}

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

bool IsValidUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        return false;
      }
    }
    i += length;
  }
  return true;
}

/// Every path below `root` (folders too), relative to it.
std::set<std::string> Tree(const fs::path& root) {
  std::set<std::string> paths;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    paths.insert(fs::relative(it->path(), root).string());
  }
  return paths;
}

/// A sandbox for one run: `sandbox/` holds the messages and `sandbox/out/`;
/// the tool works inside `sandbox/`, so a name that climbed out of the
/// output folder would land beside the messages or above them. The tool's
/// report lines go to `logs/`, outside the sandbox.
class HostileRun {
public:
  HostileRun() {
    fs::create_directories(sandbox() / "out");
    fs::create_directories(m_temp.path() / "logs");
    // Reachable and writable for the ordinary user some cases run as.
    for (const auto& folder : {m_temp.path(), sandbox(), sandbox() / "out", m_temp.path() / "logs"}) {
      ::chmod(folder.c_str(), 0777);
    }
  }

  fs::path sandbox() const { return m_temp.path() / "sandbox"; }
  fs::path out() const { return sandbox() / "out"; }

  fs::path WriteMessage(const std::string& name, const std::string& bytes) const {
    const fs::path path = sandbox() / name;
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(file.good()) << "cannot write " << path;
    return path;
  }

  /// Runs parcelwick-extract -o out `messages` and checks what every run
  /// must keep: ended by itself, no sanitizer finding, memory under the
  /// bound, nothing outside the output folder, nothing hidden or
  /// half-made inside it.
  ChildResult Run(const std::vector<std::string>& messages, bool asNobody = false) {
    const std::set<std::string> before = Tree(m_temp.path());
    // GNU time starts the tool from its own small process and writes the
    // tool's peak resident memory (%M, KiB): measured straight from this
    // test, the peak would include this process's memory that the fork
    // copied, which under the sanitizers is hundreds of MiB.
    const fs::path rssFile = m_temp.path() / "logs" / "rss";
    std::vector<std::string> args{"-f", "%M", "-o", rssFile.string(), PW_EXTRACT_TOOL, "-o", out().string()};
    args.insert(args.end(), messages.begin(), messages.end());
    ChildOptions options;
    options.workingFolder = sandbox();
    options.stderrFile = m_temp.path() / "logs" / "stderr";
    options.stdoutFile = m_temp.path() / "logs" / "stdout";
    options.asNobody = asNobody;
    ChildResult result = RunChild("/usr/bin/time", args, options);
    m_err = ReadFileBytes(options.stderrFile);
    m_out = ReadFileBytes(options.stdoutFile);
    const std::string rss = ReadFileBytes(rssFile);
    EXPECT_EQ(rss.find("terminated by signal"), std::string::npos) << rss << m_err;
    result.peakRssKiB = std::atol(rss.substr(rss.rfind('\n', rss.size() - 2) + 1).c_str());

    EXPECT_TRUE(result.exited) << result.Describe() << "\n" << m_err;
    EXPECT_NE(result.exitCode, 127) << "the tool could not be started";
    EXPECT_GT(result.peakRssKiB, 0) << rss;
    EXPECT_EQ(m_err.find("Sanitizer"), std::string::npos) << m_err;
    EXPECT_EQ(m_err.find("runtime error"), std::string::npos) << m_err;
    EXPECT_LE(result.peakRssKiB, kPeakRssBoundMiB * 1024) << "peak resident memory in KiB";
    ::testing::Test::RecordProperty("peak_rss_kib", std::to_string(result.peakRssKiB));
    std::cout << "[ peak RSS ] " << result.peakRssKiB / 1024 << " MiB\n";

    for (const auto& path : Tree(m_temp.path())) {
      const bool inOut = path.rfind("sandbox/out/", 0) == 0;
      const bool log = path.rfind("logs/", 0) == 0;
      if (!before.count(path) && !inOut && !log) {
        ADD_FAILURE() << "written outside the output folder: " << path;
      }
    }
    for (const auto& entry : fs::directory_iterator(out())) {
      EXPECT_TRUE(entry.is_regular_file()) << entry.path();
      EXPECT_FALSE(entry.path().filename().string().starts_with(".parcelwick-")) << "temporary left: " << entry.path();
      EXPECT_LE(entry.path().filename().string().size(), 255u) << entry.path();
    }
    return result;
  }

  const std::string& err() const { return m_err; }
  /// What the tool wrote: its closing message, and the summary of the
  /// messages whose inline parts gave no file.
  const std::string& said() const { return m_out; }
  std::vector<std::string> OutNames() const { return ListFolder(out()); }
  std::string Out(const std::string& name) const { return ReadFileBytes(out() / name); }

private:
  TempDir m_temp;
  std::string m_err;
  std::string m_out;
};

struct HostileCase {
  std::string name;                                         ///< the message's base name
  std::function<std::string(const fs::path& sandbox)> make; ///< the message bytes
  std::string reportNames;                                  ///< text every run must report; empty: no report
  std::function<void(const HostileRun& run)> check;         ///< what the output folder must hold
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileMessageTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileMessageTest, EndsWithinBoundsAndWritesOnlyIntoTheOutputFolder) {
  const HostileCase& c = GetParam();
  HostileRun run;
  const fs::path message = run.WriteMessage(c.name + ".eml", c.make(run.sandbox()));
  const ChildResult result = run.Run({message.string()});
  if (c.reportNames.empty()) {
    EXPECT_EQ(result.exitCode, 0) << run.err();
    EXPECT_EQ(run.err(), "");
  } else {
    EXPECT_EQ(result.exitCode, 1);
    const std::string said = run.err() + run.said();
    EXPECT_NE(said.find(c.reportNames), std::string::npos) << said;
    EXPECT_NE(said.find(message.string()), std::string::npos) << "the report names the message\n" << said;
  }
  c.check(run);
}

const HostileCase kCases[] = {
    {"deep-nesting", [](const fs::path&) { return Nested(10000); }, "nests its parts more than 1024 levels deep",
     [](const HostileRun& run) {
       // What lies above the cut is still saved; what lies below is reported.
       ASSERT_EQ(run.OutNames(), std::vector<std::string>{"deep-nesting_shallow.txt"});
       EXPECT_EQ(run.Out("deep-nesting_shallow.txt"), "shallow");
     }},
    {"nesting-within-reach", [](const fs::path&) { return Nested(1000); }, "",
     [](const HostileRun& run) {
       EXPECT_EQ(run.OutNames(),
                 (std::vector<std::string>{"nesting-within-reach_1_shallow.txt", "nesting-within-reach_2_deep.txt"}));
       EXPECT_EQ(run.Out("nesting-within-reach_2_deep.txt"), "deep");
     }},
    {"many-parts", [](const fs::path&) { return ManyParts(100000); }, "",
     [](const HostileRun& run) {
       EXPECT_EQ(run.OutNames().size(), 100u);
       EXPECT_EQ(run.Out("many-parts_100_p99000.txt"), "part 99000");
     }},
    {"inline-parts-without-files",
     [](const fs::path&) {
       // Nothing GMime lists, so the raw-text scan walks 50,000 inline
       // markers that name no file and hold no Base64: nothing comes of
       // it, and the run's closing summary says so.
       return Mixed(
           std::vector<std::string>(50000, Part("Content-Type: text/plain\r\nContent-Disposition: inline;\r\n", "x")));
     },
     "have unknown type of attachments inside", [](const HostileRun& run) { EXPECT_TRUE(run.OutNames().empty()); }},
    {"long-header-line",
     [](const fs::path&) {
       return Mixed({Attachment("filename=\"x.txt\"")},
                    std::string(kHead) + "X-Long: " + std::string(10 << 20, 'h') + "\r\n");
     },
     "", [](const HostileRun& run) { EXPECT_EQ(run.Out("long-header-line_x.txt"), "x"); }},
    {"long-name-line",
     [](const fs::path&) { return Mixed({Attachment("filename=\"" + std::string(10 << 20, 'n') + ".txt\"")}); }, "",
     [](const HostileRun& run) {
       ASSERT_EQ(run.OutNames().size(), 1u);
       EXPECT_TRUE(run.OutNames()[0].ends_with("nnn.txt")) << run.OutNames()[0];
     }},
    {"nul-bytes",
     [](const fs::path&) {
       using namespace std::string_literals;
       return Mixed({Attachment("filename=\"a\0b.txt\""s), Attachment("filename*=utf-8''c%00d.txt"),
                     Part("X-N\0ul: \0\0\r\n"s + "Content-Disposition: attachment; filename=\"body.bin\"\r\n"
                                                 "Content-Transfer-Encoding: binary\r\n",
                          "ab\0cd\0"s)});
     },
     "",
     [](const HostileRun& run) {
       const auto names = run.OutNames();
       ASSERT_EQ(names.size(), 3u);
       for (const auto& name : names) {
         EXPECT_EQ(name.find('\0'), std::string::npos);
       }
       EXPECT_EQ(run.Out("nul-bytes_3_body.bin"), std::string("ab\0cd\0", 6));
     }},
    {"bad-charsets",
     [](const fs::path&) {
       return Mixed({Attachment("filename=\"\xFF\xFE\x80.txt\""), Attachment("filename=\"=?utf-8?B?//79?=.txt\""),
                     Attachment("filename=\"=?x-no-such-charset?Q?abc?=.txt\""),
                     Attachment("filename*=x-absurd''%FF%FE.txt"),
                     Attachment("filename=\"=?" + std::string(5000, 'c') + "?B?YWJj?=.txt\""),
                     Attachment("filename=\"=?utf-7?B?K0FPUS0=?=.txt\""), Attachment("filename*=utf-16''%D8%00.txt")});
     },
     "",
     [](const HostileRun& run) {
       const auto names = run.OutNames();
       EXPECT_EQ(names.size(), 7u);
       for (const auto& name : names) {
         EXPECT_TRUE(IsValidUtf8(name)) << "a file name that is not UTF-8: " << name;
       }
     }},
    {"absolute-names",
     [](const fs::path& sandbox) {
       const std::string target = (sandbox / "escaped.txt").string();
       std::string encoded;
       for (char ch : target) {
         encoded += ch == '/' ? std::string("%2F") : std::string(1, ch);
       }
       return Mixed({Attachment("filename=\"" + target + "\""), Attachment("filename*=utf-8''" + encoded),
                     Attachment("filename=\"C:\\escaped.txt\""), Attachment("filename=\"\\\\server\\share\\e.txt\""),
                     Attachment("filename=\"/\"")});
     },
     "", [](const HostileRun& run) { EXPECT_EQ(run.OutNames().size(), 5u); }},
    {"dot-dot",
     [](const fs::path&) {
       return Mixed({Attachment("filename=\"..\""), Attachment("filename=\".\""),
                     Attachment("filename=\"../escaped.txt\""), Attachment("filename=\"../../escaped.txt\""),
                     Attachment("filename=\"..\\..\\escaped.txt\""), Attachment("filename=\"./../escaped.txt\""),
                     Attachment("filename*=utf-8''..%2F..%2Fescaped.txt"), Attachment("filename=\"...\"")});
     },
     "", [](const HostileRun& run) { EXPECT_EQ(run.OutNames().size(), 8u); }},
    {"device-names",
     [](const fs::path&) {
       std::vector<std::string> parts;
       for (const char* name : {"CON", "NUL", "PRN", "AUX", "COM1", "LPT9", "con.txt", "NUL.", "CON ", "nul.tar.gz"}) {
         parts.push_back(Attachment("filename=\"" + std::string(name) + "\"", name));
       }
       return Mixed(parts);
     },
     "",
     [](const HostileRun& run) {
       // Behind the message name these are no devices; only the trailing
       // dot, which Windows would drop, is replaced (the blank after "CON"
       // is gone when the header is read).
       std::vector<std::string> expected = {"device-names_1_CON",        "device-names_2_NUL",  "device-names_3_PRN",
                                            "device-names_4_AUX",        "device-names_5_COM1", "device-names_6_LPT9",
                                            "device-names_7_con.txt",    "device-names_8_NUL_", "device-names_9_CON",
                                            "device-names_10_nul.tar.gz"};
       std::sort(expected.begin(), expected.end());
       EXPECT_EQ(run.OutNames(), expected);
       EXPECT_EQ(run.Out("device-names_2_NUL"), "NUL");
       EXPECT_EQ(run.Out("device-names_8_NUL_"), "NUL.");
     }},
    {"windows-refused-names",
     [](const fs::path&) {
       std::vector<std::string> parts;
       // A trailing blank survives header reading only in an encoded word.
       for (const char* name : {"a:b.txt", "a*b.txt", "a?b.txt", "a<b.txt", "a>b.txt", "a|b.txt", "dot.",
                                "=?utf-8?Q?blank_?=", "CON", "aux.txt", "NUL.", "COM1.log", "lpt9"}) {
         parts.push_back(Attachment("filename=\"" + std::string(name) + "\"", name));
       }
       for (const char* encoded : {"a%22b.txt", "a%5Cb.txt", "tab%09.txt", "bell%07.txt", "COM%C2%B9.txt"}) {
         parts.push_back(Attachment("filename*=utf-8''" + std::string(encoded), encoded));
       }
       return Mixed(parts);
     },
     "",
     [](const HostileRun& run) {
       std::vector<std::string> expected;
       for (const char* name : {"1_a_b.txt", "2_a_b.txt", "3_a_b.txt", "4_a_b.txt", "5_a_b.txt", "6_a_b.txt", "7_dot_",
                                "8_blank_", "9_CON", "10_aux.txt", "11_NUL_", "12_COM1.log", "13_lpt9", "14_a_b.txt",
                                "15_a_b.txt", "16_tab_.txt", "17_bell_.txt", "18_COM\xC2\xB9.txt"}) {
         expected.push_back("windows-refused-names_" + std::string(name));
       }
       std::sort(expected.begin(), expected.end());
       EXPECT_EQ(run.OutNames(), expected);
       EXPECT_EQ(run.Out("windows-refused-names_4_a_b.txt"), "a<b.txt");
       EXPECT_EQ(run.Out("windows-refused-names_14_a_b.txt"), "a%22b.txt");
     }},
    {"long-names",
     [](const fs::path&) {
       return Mixed({Attachment("filename=\"" + std::string(10000, 'a') + ".pdf\""),
                     Attachment("filename=\"" + Repeat("\xC3\xA9", 10000) + ".txt\""),
                     Attachment("filename=\"" + std::string(10000, 'b') + "\""),
                     Attachment("filename*=utf-8''" + Repeat("%E6%97%A5", 10000) + ".doc")});
     },
     "",
     [](const HostileRun& run) {
       const auto names = run.OutNames();
       ASSERT_EQ(names.size(), 4u);
       for (const auto& name : names) {
         EXPECT_TRUE(IsValidUtf8(name)) << "cut inside a character: " << name;
       }
       EXPECT_TRUE(names[0].ends_with("aaa.pdf")) << names[0];
       EXPECT_TRUE(names[1].ends_with(".txt")) << names[1];
       EXPECT_TRUE(names[3].ends_with(".doc")) << names[3];
     }},
    {"empty-names",
     [](const fs::path&) {
       return Mixed({Attachment("filename=\"\""), Part("Content-Type: text/plain; name=\"\"\r\n", "b"),
                     Attachment("filename*=utf-8''"), Attachment("size=1"), Attachment("filename=\"   \"")});
     },
     "",
     [](const HostileRun& run) {
       // Five attachments, five files: an empty name never makes two share one.
       EXPECT_EQ(run.OutNames().size(), 5u);
     }},
    {"base64-bodies",
     [](const fs::path&) {
       // The last body is cut off by the end of the file, with no closing
       // line, inside a group: reported, and what is there kept. The cut
       // groups before delimiter lines are how their writer made them.
       std::string message = Mixed({Attachment("filename=\"empty.bin\"", "", "base64"),
                                    Attachment("filename=\"abc.bin\"", "QUJD", "base64"),
                                    Attachment("filename=\"cut-group.bin\"", "QUJDR", "base64"),
                                    Attachment("filename=\"no-pad.bin\"", "QUJDRA", "base64"),
                                    Attachment("filename=\"pads.bin\"", "====", "base64")});
       message.erase(message.size() - std::string("--hb--\r\n").size());
       return message + "--hb\r\n" +
              "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"cut.bin\"\r\n\r\n"
              "QUJDREVG\r\nQUJDRE";
     },
     "ends inside the attachment cut.bin; only its first 10 bytes could be saved",
     [](const HostileRun& run) {
       EXPECT_EQ(run.OutNames().size(), 6u);
       EXPECT_EQ(run.Out("base64-bodies_1_empty.bin"), "");
       EXPECT_EQ(run.Out("base64-bodies_2_abc.bin"), "ABC");
       EXPECT_EQ(run.Out("base64-bodies_3_cut-group.bin"), "ABC");
       EXPECT_EQ(run.Out("base64-bodies_6_cut.bin"), "ABCDEFABCD");
       EXPECT_EQ(run.err().find("cut-group.bin"), std::string::npos) << run.err();
     }},
};

INSTANTIATE_TEST_SUITE_P(Messages, HostileMessageTest, ::testing::ValuesIn(kCases), [](const auto& test) {
  std::string name = test.param.name;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
});

TEST(HostileMessageFileTest, MessageFileNamesGiveNamesWindowsTakes) {
  HostileRun run;
  const std::vector<std::string> two = {Attachment("filename=\"" + std::string(100, 'A') + ".pdf\"", "first"),
                                        Attachment("filename=\"" + std::string(100, 'A') + ".pdf\"", "second")};
  const fs::path latin1 =
      run.WriteMessage("M\xE4rz.eml", Mixed({Attachment("filename=\"a.pdf\""), Attachment("filename=\"b.pdf\"")}));
  const fs::path device = run.WriteMessage("CON.backup.eml", Mixed({Attachment("filename=\"x.txt\"")}));
  const fs::path longName = run.WriteMessage(std::string(240, 'L') + ".eml", Mixed(two));
  const ChildResult result = run.Run({latin1.string(), device.string(), longName.string()});
  EXPECT_EQ(result.exitCode, 0) << run.err();

  // The message name reads as windows-1252, like a header name without a
  // charset; a device name gets a "_"; a long message name gives way to
  // the attachments' own names, which keep them apart.
  const std::string kept(240 - 3 - 104, 'L');
  std::vector<std::string> expected = {"M\xC3\xA4rz_1_a.pdf", "M\xC3\xA4rz_2_b.pdf", "_CON.backup_x.txt",
                                       kept + "_1_" + std::string(100, 'A') + ".pdf",
                                       kept + "_2_" + std::string(100, 'A') + ".pdf"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(run.OutNames(), expected);
  EXPECT_EQ(run.Out(kept + "_2_" + std::string(100, 'A') + ".pdf"), "second");
}

TEST(HostileMessageFileTest, AMessageThatCannotBeReadIsReportedAndTheNextStillRuns) {
  HostileRun run;
  const fs::path locked = run.WriteMessage("locked.eml", Mixed({Attachment("filename=\"a.txt\"")}));
  const fs::path open = run.WriteMessage("open.eml", Mixed({Attachment("filename=\"b.txt\"", "b")}));
  ::chmod(locked.c_str(), 0);
  // Permissions do not bind root: the tool runs as an ordinary user.
  const ChildResult result = run.Run({locked.string(), open.string()}, /*asNobody=*/true);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(run.err().find("parcelwick-extract: " + locked.string() + ": cannot open: Permission denied ["),
            std::string::npos)
      << run.err();
  EXPECT_EQ(run.OutNames(), std::vector<std::string>{"open_b.txt"});
}

TEST(HostileMessageFileTest, AMessageThatIsAFolderIsReportedOnceAndTheNextStillRuns) {
  // The command line walks a folder it is given, so a row that is a folder
  // (a message file replaced by a folder after it was listed) is run
  // through the window's run, in process.
  HostileRun run;
  const fs::path folder = run.sandbox() / "folder.eml";
  fs::create_directories(folder / "inside.eml");
  const fs::path dangling = run.sandbox() / "dangling.eml";
  fs::create_symlink(run.sandbox() / "gone.eml", dangling);
  const fs::path open = run.WriteMessage("open.eml", Mixed({Attachment("filename=\"b.txt\"", "b")}));
  FakeHost host;
  host.rows = {folder.string(), dangling.string(), open.string()};
  host.outputFolder = run.out().string() + "/";
  common::SessionState state;
  ReportRecorder reports;
  extract::RunExtraction(host, state);
  // Read as a message it fails; it is not read again as raw text.
  ASSERT_EQ(reports.texts().size(), 2u);
  EXPECT_NE(reports.texts()[0].find("Cannot open " + folder.string() + ": not a regular file (a folder)"),
            std::string::npos)
      << reports.texts()[0];
  EXPECT_NE(reports.texts()[1].find("Cannot open " + dangling.string() + ": No such file or directory"),
            std::string::npos)
      << reports.texts()[1];
  EXPECT_EQ(run.OutNames(), std::vector<std::string>{"open_b.txt"});
  EXPECT_EQ(host.messages, std::vector<std::string>{extract::kRunDoneMessage});
}

// Opening a pipe for reading waits for a writer that never comes: the tool
// must refuse it at once. Should that wait come back, the test hangs until
// CTest's timeout ends it.
TEST(HostileMessageFileTest, APipeGivenAsAMessageIsReportedOnceAndTheNextStillRuns) {
  HostileRun run;
  const fs::path pipe = run.sandbox() / "pipe.eml";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const fs::path open = run.WriteMessage("open.eml", Mixed({Attachment("filename=\"b.txt\"", "b")}));
  const ChildResult result = run.Run({pipe.string(), open.string()});
  EXPECT_EQ(result.exitCode, 1);
  std::vector<std::string> reportLines;
  std::istringstream err(run.err());
  for (std::string line; std::getline(err, line);) {
    if (line.find(pipe.string()) != std::string::npos) {
      reportLines.push_back(line);
    }
  }
  ASSERT_EQ(reportLines.size(), 1u) << "reported once: " << run.err();
  EXPECT_NE(reportLines[0].find("not a regular file (a named pipe)"), std::string::npos) << reportLines[0];
  EXPECT_EQ(run.OutNames(), std::vector<std::string>{"open_b.txt"});
}

} // namespace
} // namespace pw::test
