/*
 * Turns the command line into a `ParsedArguments` in one left-to-right pass. `option_field`
 * decides whether an argument is an option, `getnum` computes its number, and what is left over
 * fills the source name and then the destination name. The first refused argument ends the pass
 * with its position.
 */
#include "consoletools/briskel/options.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "consoletools/common/targa_writer.h"

namespace psx::consoletools {
namespace {

// A double holds both int limits exactly, so clamping to them involves no rounding.
constexpr double kIntMax = std::numeric_limits<int>::max();
constexpr double kIntMin = std::numeric_limits<int>::min();

// Returns the address of the field so the caller can both store into it and tell which option it
// was. Anything unrecognised, such as "-x=1", gives null and is then taken as a file name.
std::int64_t* option_field(std::string_view arg, BriskelOptions& options) {
  if (arg.size() < 3 || arg[0] != '-' || arg[2] != '=') return nullptr;
  switch (arg[1]) {
    case 'w': return &options.width;
    case 'h': return &options.height;
    case 'd': return &options.depth;
    case 'o': return &options.offset;
    default: return nullptr;
  }
}

}  // namespace

// For "-w=320" the digits from the right add 0, 2 * 10 and 3 * 100. A minus sign is only another
// character: "-w=-5" gives 5 + (45 - 48) * 10 = -25, which the parser refuses as negative. An
// empty number gives 0.
std::int64_t getnum(std::string_view argument) {
  const std::string_view digits = argument.size() > 3 ? argument.substr(3) : std::string_view();
  double sum = 0;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    const int digit = static_cast<signed char>(digits[digits.size() - 1 - k]) - '0';
    if (digit == 0) continue;  // adds nothing, and 0 * inf would be no number at all
    sum = std::trunc(sum + digit * std::pow(10.0, static_cast<double>(k)));
    // Clamping at each step also brings an infinite power of ten back into range, so the final
    // cast is defined.
    sum = std::clamp(sum, kIntMin, kIntMax);
  }
  return static_cast<std::int64_t>(sum);
}

ParsedArguments parse_briskel_arguments(int argc, const char* const* argv) {
  ParsedArguments parsed;
  BriskelOptions& options = parsed.options;
  int file_names = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (std::int64_t* field = option_field(arg, options)) {
      const std::int64_t value = getnum(arg);
      const bool is_side = field == &options.width || field == &options.height;
      // The negative test comes first because the cast would turn a negative value into a huge
      // one.
      if (value < 0 || (is_side && static_cast<std::uint64_t>(value) > kTgaMaxSide)) {
        parsed.status = ArgumentStatus::bad_argument;
        parsed.bad_position = i;
        return parsed;
      }
      *field = value;
    } else if (file_names == 0) {
      options.source = arg;
      ++file_names;
    } else if (file_names == 1) {
      options.destination = arg;
      ++file_names;
    } else {
      parsed.status = ArgumentStatus::bad_argument;
      parsed.bad_position = i;
      return parsed;
    }
  }
  if (file_names < 2) parsed.status = ArgumentStatus::missing_file_name;
  return parsed;
}

}  // namespace psx::consoletools
