/*
 * Sorts a command's arguments into positional words, valued options and flags in one pass, then
 * answers lookups by name. A mistake does not stop the pass: the first error text is kept and
 * later ones are dropped. number() checks its text only when called and can set the error too, so
 * a command should look at error() after its last number() call.
 */
#include "cli/options.h"

#include <charconv>
#include <iterator>

namespace psx::cli {

Options::Options(int argc, char** argv, const std::set<std::string>& valued,
                 const std::set<std::string>& flags) {
  bool options_ended = false;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (options_ended) {
      positional_.push_back(std::move(arg));
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg.size() == 2 && arg[0] == '-' && arg[1] != '-') {
      // The short forms every command shares.
      static const std::map<char, std::string> kShort = {{'h', "help"}, {'y', "overwrite"}, {'q', "quiet"}};
      const auto it = kShort.find(arg[1]);
      if (it != kShort.end() && flags.count(it->second))
        flags_set_.insert(it->second);
      else if (error_.empty())
        error_ = "unknown option " + arg;
    } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      std::string name = arg.substr(2);
      std::optional<std::string> inline_value;
      // The split is at the first "=", so "--name=a=b" has the value "a=b", and "--name=" has an
      // empty value rather than a missing one.
      if (const auto eq = name.find('='); eq != std::string::npos) {
        inline_value = name.substr(eq + 1);
        name.resize(eq);
      }
      if (valued.count(name)) {
        if (inline_value) {
          values_.emplace(name, *inline_value);
        } else if (i + 1 < argc) {
          // The next argument is taken whatever it looks like, even if it starts with "-";
          // advancing i keeps it from being read again.
          values_.emplace(name, argv[++i]);
        } else if (error_.empty()) {
          error_ = "option --" + name + " needs a value";
        }
      } else if (flags.count(name) && !inline_value) {
        flags_set_.insert(name);
      } else if (error_.empty()) {
        error_ = "unknown option --" + name;
      }
    } else if (arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9')) {
      if (error_.empty()) error_ = "unknown option " + arg;
    } else {
      positional_.push_back(std::move(arg));
    }
  }
}

bool Options::has(const std::string& name) const { return flags_set_.count(name) || values_.count(name); }

std::optional<std::string> Options::value(const std::string& name) const {
  // Equal keys stay in the order they were inserted, so the last of the range is the one given
  // last: "--rate 1 --rate 2" yields "2".
  const auto [first, last] = values_.equal_range(name);
  if (first == last) return std::nullopt;
  return std::prev(last)->second;
}

std::string Options::value_or(const std::string& name, const std::string& fallback) const {
  return value(name).value_or(fallback);
}

std::vector<std::string> Options::values(const std::string& name) const {
  std::vector<std::string> all;
  const auto [first, last] = values_.equal_range(name);
  for (auto it = first; it != last; ++it) all.push_back(it->second);
  return all;
}

long long Options::number(const std::string& name, long long fallback, long long min, long long max) {
  const auto text = value(name);
  if (!text) return fallback;
  long long v = 0;
  const char* end = text->data() + text->size();
  const auto [ptr, ec] = std::from_chars(text->data(), end, v);
  // The ptr test refuses trailing text such as "12x", and ec reports overflow. The fallback itself
  // is not checked against the range.
  if (ec != std::errc() || ptr != end || v < min || v > max) {
    if (error_.empty())
      error_ = "--" + name + " must be a number from " + std::to_string(min) + " to " + std::to_string(max);
    return fallback;
  }
  return v;
}

bool parse_size(const std::string& text, int& width, int& height) {
  const auto x = text.find('x');
  if (x == std::string::npos) return false;
  const char* b = text.data();
  const char* e = text.data() + text.size();
  // Both numbers must use up their side of the "x": in "320x240" the first has to stop at index 3
  // and the second at the end. The outputs may already be changed when the result is false.
  auto [p1, e1] = std::from_chars(b, b + x, width);
  auto [p2, e2] = std::from_chars(b + x + 1, e, height);
  return e1 == std::errc() && e2 == std::errc() && p1 == b + x && p2 == e && width > 0 && height > 0;
}

}  // namespace psx::cli
