// INI text: lines one to three name a section, a key and a value, the rest is the file.
// Whatever set() accepts must read back the same from the text it makes.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/settings/ini_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using psx::platform::IniDocument;
  psx::fuzz::Input in(data, size);
  const std::string section(in.line());
  const std::string key(in.line());
  const std::string value(in.line());
  IniDocument doc = IniDocument::parse(in.rest_text());
  doc.value(section, key);
  psx::platform::profile_int_from_text(value, -1);
  const std::string before = doc.text();
  if (IniDocument::parse(before).text() != before) __builtin_trap();  // text survives a round trip
  if (!doc.set(section, key, value)) return 0;
  const IniDocument again = IniDocument::parse(doc.text());
  if (again.value(section, key) != value) __builtin_trap();
  return 0;
}
