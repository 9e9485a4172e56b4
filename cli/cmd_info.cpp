#include <iostream>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/stream_survey.h"

namespace psx::cli {

int run_info(int argc, char** argv) {
  Options opts(argc, argv, {"disc"}, {});
  if (!opts.error().empty()) return fail(opts.error());
  if (opts.positional().size() != 1) return fail("usage: psxmedia info [--disc IMAGE] FILE");
  const std::string& path = opts.positional()[0];
  std::unique_ptr<StreamReader> reader;
  if (auto err = open_input(path, opts.value("disc"), reader)) return fail(*err);
  const StreamSurvey survey = survey_stream(*reader);
  std::cout << "file: " << path << "\n" << format_survey(survey);
  return 0;
}

}  // namespace psx::cli
