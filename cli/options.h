// Command-line options of psxmedia: positional arguments plus "--name value" and "--flag".
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace psx::cli {

class Options {
 public:
  // `valued` lists the options that take a value; `flags` those that do not. Anything else
  // starting with "-" is an error, reported by `error()`. "-h", "-y" and "-q" stand for
  // --help, --overwrite and --quiet where those are flags; "--" ends the options; "-" alone
  // is an argument (standard output).
  Options(int argc, char** argv, const std::set<std::string>& valued, const std::set<std::string>& flags);

  const std::string& error() const { return error_; }
  const std::vector<std::string>& positional() const { return positional_; }
  bool has(const std::string& name) const;
  std::optional<std::string> value(const std::string& name) const;
  std::string value_or(const std::string& name, const std::string& fallback) const;
  // Every value of an option given more than once, in order.
  std::vector<std::string> values(const std::string& name) const;
  // Integer option; sets `error()` and returns the fallback when the text is not a number
  // in [min, max].
  long long number(const std::string& name, long long fallback, long long min, long long max);

 private:
  std::vector<std::string> positional_;
  std::multimap<std::string, std::string> values_;
  std::set<std::string> flags_set_;
  std::string error_;
};

// Parses "WxH".
bool parse_size(const std::string& text, int& width, int& height);

}  // namespace psx::cli
