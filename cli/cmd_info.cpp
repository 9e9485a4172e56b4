#include <iostream>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/stream_input.h"
#include "cli/stream_survey.h"

namespace psx::cli {

int run_info(int argc, char** argv) {
  Options opts(argc, argv, {}, {});
  if (!opts.error().empty()) return fail(opts.error());
  if (opts.positional().size() != 1) return fail("usage: psxmedia info FILE");
  const std::string& path = opts.positional()[0];
  SectorFile file;
  if (auto err = open_stream(path, file)) return fail(*err);
  const StreamSurvey survey = survey_stream(file);
  std::cout << "file: " << path << "\n" << format_survey(survey);
  return 0;
}

}  // namespace psx::cli
