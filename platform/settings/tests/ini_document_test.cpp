/*
 * Pins how INI text is parsed, looked up and rewritten, without touching a disk. Most tests run a
 * table of cases through one loop and stream the case into the failure message. The tests that
 * change a document check it through text() or by parsing that text again, because a value counts
 * as stored when it reads back the same.
 */
#include "platform/settings/ini_document.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace psx::platform {
namespace {

TEST(ProfileInt, ParsesLikeTheProfileIntegerRead) {
  struct Case {
    const char* text;
    int expected;
  };
  // No row holds -77 as its text, so a fallback cannot pass for a parsed number. "0x10" shows the
  // difference: it gives 0, from the digit before the x, and not the default.
  constexpr int kDefault = -77;
  const Case cases[] = {
      {"300", 300},
      {"7", 7},
      {"0", 0},
      {"  \t42", 42},
      {"+5", 5},
      {"-40", -40},
      {"12abc", 12},
      {"3 4", 3},
      {"0x10", 0},
      {"", kDefault},
      {"   ", kDefault},
      {"abc", kDefault},
      {"-", kDefault},
      {"+-3", kDefault},
      {"--3", kDefault},
      {"- 3", kDefault},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"4294967295", -1},  // 32-bit arithmetic, as the platform call had it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(profile_int_from_text(c.text, kDefault), c.expected) << '"' << c.text << '"';
  }
}

constexpr const char* kSample =
    "; written by hand\n"
    "stray=outside any section\n"
    "[Reelix]\n"
    "HOST = 300\n"
    "  SCSI3=7  \n"
    "quoted=\"  padded  \"\n"
    "single='x'\n"
    "half=\"open\n"
    "empty=\n"
    "no equals sign here\n"
    ";HOST=999\n"
    "host=second copy loses\n"
    "\n"
    "[ FileData ]\n"
    "OPEN.STR_1000=2\n"
    "[reelix]\n"
    "loop=1\n";

TEST(IniDocument, LooksUpAsTheProfileFunctionsDo) {
  const IniDocument doc = IniDocument::parse(kSample);
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> expected;
  };
  // Blanks inside the brackets belong to the section name, so " FileData " is found and "FileData"
  // is not, while blanks around keys and values are trimmed. A matching pair of quotes is dropped
  // and the blanks inside it stay; a lone opening quote is kept as text.
  const Case cases[] = {
      {"Reelix", "HOST", "300"},
      {"REELIX", "host", "300"},  // names compare without case; the first key wins
      {"Reelix", "scsi3", "7"},
      {"Reelix", "quoted", "  padded  "},
      {"Reelix", "single", "x"},
      {"Reelix", "half", "\"open"},
      {"Reelix", "empty", ""},
      {"Reelix", "no equals sign here", std::nullopt},
      {"Reelix", ";HOST", std::nullopt},
      {"Reelix", "stray", std::nullopt},
      {"Reelix", "loop", std::nullopt},  // in a later section of the same name
      {"Reelix", "OPEN.STR_1000", std::nullopt},
      {" FileData ", "OPEN.STR_1000", "2"},
      {"FileData", "OPEN.STR_1000", std::nullopt},
      {"Missing", "HOST", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(doc.value(c.section, c.key), c.expected) << c.section << "/" << c.key;
  }
}

TEST(IniDocument, KeepsTextItDoesNotChange) {
  // The text starts with the UTF-8 byte order mark. The lookup below works only if the mark is not
  // read as part of the [A] line, and text() must still give it back.
  const std::string crlf = "\xEF\xBB\xBF[A]\r\nk=v\r\n;note\r\n\r\n[B]\r\nx=1\r\n";
  IniDocument doc = IniDocument::parse(crlf);
  EXPECT_EQ(doc.value("a", "K"), "v");
  EXPECT_EQ(doc.text(), crlf);
  ASSERT_TRUE(doc.set("b", "X", "2"));
  EXPECT_EQ(doc.text(), "\xEF\xBB\xBF[A]\r\nk=v\r\n;note\r\n\r\n[B]\r\nx=2\r\n");

  // A last line without a line break gets one; nothing else moves.
  EXPECT_EQ(IniDocument::parse("[A]\nk=v").text(), "[A]\nk=v\n");
}

TEST(IniDocument, SetChangesOnlyWhatItMust) {
  IniDocument doc = IniDocument::parse(
      "[Reelix]\n"
      "; position\n"
      "X_Position = 10\n"
      "y_position=20\n"
      "\n"
      "[FileData]\n"
      "a_1=1\n");

  ASSERT_TRUE(doc.set("REELIX", "x_position", "-5"));  // replaced in place, file's spelling kept
  ASSERT_TRUE(doc.set("reelix", "HOST", "44"));        // added after the section's last key
  ASSERT_TRUE(doc.set("Zorvel", "PreScan", "1"));      // new section at the end
  ASSERT_TRUE(doc.set("FileData", "b_2", ""));

  // The changed line loses the blanks around its equals sign. HOST goes in ahead of the blank line
  // that separates the sections, and b_2 lands in its own section although [Zorvel] was already
  // added behind it.
  EXPECT_EQ(doc.text(),
            "[Reelix]\n"
            "; position\n"
            "X_Position=-5\n"
            "y_position=20\n"
            "HOST=44\n"
            "\n"
            "[FileData]\n"
            "a_1=1\n"
            "b_2=\n"
            "\n"
            "[Zorvel]\n"
            "PreScan=1\n");
  EXPECT_EQ(IniDocument().text(), "");
}

// Reading trims blanks and drops one pair of quotes, so such values are written quoted.
TEST(IniDocument, ValuesReadBackAsTheyWereSet) {
  IniDocument doc;
  for (const char* value : {" lead", "trail\t", "\"quoted\"", "'single'", "\"", "plain", ""}) {
    ASSERT_TRUE(doc.set("A", "k", value));
    EXPECT_EQ(IniDocument::parse(doc.text()).value("A", "k"), value) << value;
  }
  // The loop set the same key each time, so one line is left. Its last value is empty and needs no
  // quotes.
  EXPECT_EQ(doc.text(), "[A]\nk=\n");
}

// A stray carriage return before a line's end must not turn into a line break on rewrite.
TEST(IniDocument, StrayCarriageReturnsDoNotChangeLinesOnRewrite) {
  // In "\r\r\n" the second carriage return belongs to the line break and the first is the stray
  // one. The last line ends in a carriage return with no line feed at all.
  IniDocument doc = IniDocument::parse("[A\r\r\nk=v\r\r\n[B]\r");
  ASSERT_TRUE(doc.set("A", "n", "1"));
  const IniDocument again = IniDocument::parse(doc.text());
  EXPECT_EQ(again.value("A", "n"), "1");
  EXPECT_EQ(again.value("A", "k"), "v");
  EXPECT_EQ(again.text(), doc.text());
}

TEST(IniDocument, RefusesWhatWouldNotReadBack) {
  const std::string before = "[A]\nk=v\n";
  IniDocument doc = IniDocument::parse(before);
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // The rows cover line breaks in the value, the section and the key, and keys that are empty,
  // contain '=', have a blank at either end or start with '[' or ';'. Written out, such text would
  // parse as something other than what was set.
  const Case refused[] = {
      {"A", "k", "two\nlines"}, {"A", "k", "cr\r"}, {"A\n[B", "k", "v"}, {"A", "", "v"},   {"A", "a=b", "v"},
      {"A", " k", "v"},         {"A", "k\t", "v"},  {"A", "[k", "v"},    {"A", ";k", "v"}, {"A", "k\nz", "v"},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(doc.set(c.section, c.key, c.value)) << c.section << "/" << c.key << "/" << c.value;
  }
  // The length of 4 keeps the NUL in the view; built from the bare literal, the view would stop
  // before it.
  EXPECT_FALSE(doc.set("A", "k", std::string_view("nul\0", 4)));
  EXPECT_EQ(doc.text(), before);
}

}  // namespace
}  // namespace psx::platform
