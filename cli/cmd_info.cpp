/*
 * Prints a survey of each given file as text or JSON; a file that cannot be opened is reported and
 * the rest still go on, with the failure kept for the exit status.
 */
#include <iostream>

#include "cli/commands.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/stream_survey.h"

namespace psx::cli {

int run_info(int argc, char** argv) {
  Options opts(argc, argv, {"disc"}, {"json", "quiet"});
  if (!opts.error().empty()) return usage_error("info", opts.error());
  if (opts.positional().empty()) return usage_error("info", "no FILE given");
  const bool json = opts.has("json");
  const bool several = opts.positional().size() > 1;
  int status = 0;
  bool first = true;
  if (json && several) std::cout << "[";
  for (const std::string& path : opts.positional()) {
    std::unique_ptr<StreamReader> reader;
    if (auto err = open_input(path, opts.value("disc"), reader)) {
      status = fail(*err);
      continue;
    }
    const StreamSurvey survey = survey_stream(*reader);
    if (json) {
      std::cout << (first ? "" : ",\n ") << format_survey_json(path, survey);
    } else {
      std::cout << (first ? "" : "\n") << "file: " << path << "\n" << format_survey(survey);
    }
    first = false;
  }
  // Several files always close the array, even an empty one; a single file gets its newline only
  // if its survey was printed.
  if (json) std::cout << (several ? "]\n" : first ? "" : "\n");
  return status;
}

}  // namespace psx::cli
