// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/output/name_template.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extract/output/output_name.h"

namespace pw::extract::output {
namespace {

using namespace std::chrono;

// When ordinal is empty there is no number, and the default name then drops the "_n" part, as in
// "msg_a.pdf".
struct DefaultCase {
  std::string message;
  std::optional<long long> ordinal;
  std::string name;
};

// For each case, the default template must give exactly the name that BuildAttachmentFileName
// gives, with no note. The cases cover empty parts, 300-byte names, path separators, a reserved
// name and non-UTF-8 bytes.
TEST(NameTemplateTest, DefaultTemplateGivesTodaysNames) {
  const std::string longName = std::string(300, 'a') + ".pdf";
  const std::string longMessage(300, 'm');
  const std::vector<DefaultCase> cases = {
      {"msg", 2, "a.pdf"},
      {"msg", std::nullopt, "a.pdf"},
      {"msg", 1, ""},
      {"", std::nullopt, ""},
      {"", 3, "x"},
      {longMessage, 7, "short.txt"},
      {"msg", 12, longName},
      {longMessage, std::nullopt, longName},
      {"msg", 1, "../../etc/passwd"},
      {"msg", std::nullopt, "a\\b:c*d?e\"f<g>h|i\x01.txt"},
      {"con", std::nullopt, ".txt"},
      {"msg", 4, "trailing. . "},
      {"msg", 5, "caf\xE9.txt"}, // windows-1252 bytes
  };
  const NameTemplate defaultTemplate = NameTemplate::ParseName(NameTemplate::kDefaultName);
  EXPECT_TRUE(defaultTemplate.IsDefaultName());
  for (const DefaultCase& c : cases) {
    // Both parts are cut to 20 bytes so that the 300-byte cases do not flood the failure output.
    SCOPED_TRACE(c.message.substr(0, 20) + " / " + c.name.substr(0, 20));
    const TemplateValues values{.message = c.message, .ordinal = c.ordinal, .name = c.name};
    const ExpandedName expanded = ExpandFileName(defaultTemplate, values);
    EXPECT_EQ(expanded.name, BuildAttachmentFileName(c.message, c.ordinal, c.name));
    EXPECT_EQ(expanded.note, "");
  }
  // "msg", 2 and "a.pdf" are joined by underscores into "msg_2_a.pdf". Without an ordinal, the
  // number and its underscore both disappear.
  EXPECT_EQ(ExpandFileName(defaultTemplate, {.message = "msg", .ordinal = 2, .name = "a.pdf"}).name, "msg_2_a.pdf");
  EXPECT_EQ(ExpandFileName(defaultTemplate, {.message = "msg", .name = "a.pdf"}).name, "msg_a.pdf");
}

struct ExpandCase {
  std::string templateText;
  std::string expected;
};

// The date is held as a UTC instant with a 120-minute offset, and the cases expect "23.30" and
// "+0200", so date tokens are formatted in the message's own offset.
TemplateValues SampleValues() {
  return {.message = "inbox 12",
          .ordinal = 3,
          .name = "Report.final.PDF",
          // 2024-03-01 23:30:00 at +02:00 is 21:30:00 UTC.
          .date = common::MessageDate{sys_days{year{2024} / 3 / 1} + hours{21} + minutes{30}, minutes{120}},
          .from = "ann@example.org",
          .fromName = "Ann O'Neil",
          .subject = "Re: Q1/Q2 figures?"};
}

// {stem} and {ext} split the name at its last dot, and "{{" and "}}" are literal braces, so
// "{{{n}}}" gives "{3}". A ":", "/" or "?" from a value becomes "_", and so does a trailing "."
// after expansion, which is why the last case ends in "figures__".
TEST(NameTemplateTest, TokensExpandToSanitisedValues) {
  const std::vector<ExpandCase> cases = {
      {"{name}", "Report.final.PDF"},
      {"{stem}", "Report.final"},
      {"{ext}", "PDF"},
      {"{stem}-{n}.{ext}", "Report.final-3.PDF"},
      {"{message}", "inbox 12"},
      {"{date:%Y-%m-%d %H.%M}_{name}", "2024-03-01 23.30_Report.final.PDF"},
      {"{date:%z}", "+0200"},
      {"{from}", "ann@example.org"},
      {"{from_name}", "Ann O'Neil"},
      {"{subject}", "Re_ Q1_Q2 figures_"},
      {"{{{n}}}", "{3}"},
      {"literal only", "literal only"},
      {"{subject}.", "Re_ Q1_Q2 figures__"},
  };
  const TemplateValues values = SampleValues();
  for (const ExpandCase& c : cases) {
    SCOPED_TRACE(c.templateText);
    const ExpandedName expanded = ExpandFileName(NameTemplate::ParseName(c.templateText), values);
    EXPECT_EQ(expanded.name, c.expected);
    EXPECT_EQ(expanded.note, "");
  }
}

// With {n}, {ext}, {date} and {from} empty: "-{n}-" keeps one "-", "-{n}_" keeps both separators,
// ".{ext}" at the end or before ".bak" loses its dot, and a leading "-" after an empty date stays.
TEST(NameTemplateTest, EmptyTokensDropTheSeparatorOnlyTheyNeeded) {
  const TemplateValues values{.message = "msg", .name = "README"};
  const std::vector<ExpandCase> cases = {
      {"{message}-{n}-{name}", "msg-README"},
      {"{message}_{n}_{name}", "msg_README"},
      {"{message}-{n}_{name}", "msg-_README"},
      {"{stem}.{ext}", "README"},
      {"{name}.{ext}.bak", "README.bak"},
      {"{date:%Y}-{name}", "-README"},
      {"{from}{name}", "README"},
  };
  for (const ExpandCase& c : cases) {
    SCOPED_TRACE(c.templateText);
    EXPECT_EQ(ExpandFileName(NameTemplate::ParseName(c.templateText), values).name, c.expected);
  }
}

// Every result must be unchanged by SanitizeFileName. A "/" becomes "_", each dot of ".." becomes
// "_", "con" gets a leading "_", and the 10000-byte subject is cut so that the name with ".pdf" is
// exactly kMaxComponentBytes long.
TEST(NameTemplateTest, HostileValuesStayOneValidComponent) {
  const std::string hugeSubject(10000, 's');
  const TemplateValues values{
      .message = "m", .name = "../../x.pdf", .from = "/etc/passwd", .fromName = "..", .subject = hugeSubject};
  const std::vector<ExpandCase> cases = {
      {"{name}", ".._.._x.pdf"}, {"{from}", "_etc_passwd"},
      {"{from_name}", "__"},     {"{from_name}{from_name}", "____"},
      {"con", "_con"},           {"{subject}.pdf", std::string(kMaxComponentBytes - 4, 's') + ".pdf"},
  };
  for (const ExpandCase& c : cases) {
    SCOPED_TRACE(c.templateText);
    const std::string name = ExpandFileName(NameTemplate::ParseName(c.templateText), values).name;
    EXPECT_EQ(name, c.expected);
    EXPECT_EQ(name, SanitizeFileName(name));
  }
}

// A template that expands to nothing, including the empty template, falls back to the default name
// "msg_2_a.pdf" and must set a non-empty note.
TEST(NameTemplateTest, AnEmptyExpansionFallsBackToTheDefaultNameWithANote) {
  const TemplateValues values{.message = "msg", .ordinal = 2, .name = "a.pdf"};
  for (const std::string templateText : {"{subject}", "{from}{from_name}", "{date:%Y}", ""}) {
    SCOPED_TRACE(templateText);
    const ExpandedName expanded = ExpandFileName(NameTemplate::ParseName(templateText), values);
    EXPECT_EQ(expanded.name, "msg_2_a.pdf");
    EXPECT_NE(expanded.note, "");
  }
}

// token() runs from the offending spot onward: "a}b" gives "}b", "{date:%Y}/{name}" gives
// "/{name}" because file names refuse "/", and the backslash is not an escape.
TEST(NameTemplateTest, ParseErrorsNameTheOffendingToken) {
  const std::vector<ExpandCase> cases = {
      {"{nam}", "{nam}"},        {"a{name", "{name"}, {"a}b", "}b"},        {"{date}", "{date}"},
      {"{date:}", "{date:}"},    {"{}", "{}"},        {"{Name}", "{Name}"}, {"{date:%Y}/{name}", "/{name}"},
      {"x\\{name}", "\\{name}"},
  };
  for (const ExpandCase& c : cases) {
    SCOPED_TRACE(c.templateText);
    try {
      NameTemplate::ParseName(c.templateText);
      // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would return from the
      // test.
      ADD_FAILURE() << "parsed";
    } catch (const TemplateError& error) {
      EXPECT_EQ(error.token(), c.expected);
      EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos);
    }
  }
}

struct FolderCase {
  std::string templateText;
  std::vector<std::string> expected;
};

// ParseFolder splits the template at "/" and cleans each level on its own. A leading "/", "//" and
// a trailing "/" add no level, "." becomes "_" and ".." becomes "__", a "/" from a value or a date
// format stays inside its level as "_", and an empty template gives no levels.
TEST(NameTemplateTest, FoldersStayInsideTheOutputFolder) {
  TemplateValues values = SampleValues();
  values.fromName = "..";
  values.subject = "a/../../b";
  values.from = "/abs/path";
  const std::vector<FolderCase> cases = {
      {"{date:%Y}/{date:%m}", {"2024", "03"}},
      {"{from}", {"_abs_path"}},
      {"/{from_name}/x", {"__", "x"}},
      {"../{subject}", {"__", "a_.._.._b"}},
      {"a//b/", {"a", "b"}},
      {"./{date:%Y/%m}", {"_", "2024_03"}},
      {"{n}/{message}", {"3", "inbox 12"}},
      {"", {}},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.templateText);
    EXPECT_EQ(ExpandFolder(NameTemplate::ParseFolder(c.templateText), values), c.expected);
  }
  // A level whose tokens are all empty is dropped, not made "_".
  EXPECT_EQ(ExpandFolder(NameTemplate::ParseFolder("{date:%Y}/{from}"), TemplateValues{.from = "x"}),
            std::vector<std::string>{"x"});
}

} // namespace
} // namespace pw::extract::output
