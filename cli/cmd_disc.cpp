// Discs: listing a disc's files, copying a file's raw sectors out, and building an image.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>

#include "authoring/disc/iso9660_builder.h"
#include "authoring/file_output.h"
#include "authoring/stream_writer.h"
#include "cli/commands.h"
#include "cli/disc_input.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/output_files.h"
#include "platform/settings/same_file.h"

namespace psx::cli {

int run_ls(int argc, char** argv) {
  Options opts(argc, argv, {}, {"quiet"});
  if (!opts.error().empty()) return usage_error("ls", opts.error());
  if (opts.positional().size() != 1) return usage_error("ls", "give one IMAGE");
  // The error is held until after the table, so entries found before a failure are still printed.
  std::vector<reelix::RawCdEntry> entries;
  const auto err = list_disc(opts.positional()[0], entries);
  // The directory's byte count, and what "extract" writes: every sector of the file, 2352
  // bytes each, after the 44-byte RIFF header.
  std::printf("%-40s %12s %8s %14s\n", "NAME", "BYTES", "SECTORS", "EXTRACT BYTES");
  for (const auto& e : entries) {
    if (e.directory) {
      std::printf("%s\n", (e.path + "/").c_str());
    } else {
      // Rounds up to whole sectors: 2049 bytes take 2, and an empty file takes 0. The sum is made
      // in 64 bits so that a length near the 32-bit limit does not wrap.
      const std::uint64_t sectors = (std::uint64_t{e.data_length} + 2047) / 2048;
      // Two sectors give 44 + 2 * 2352, or 4748 bytes.
      std::printf("%-40s %12u %8llu %14llu%s\n", e.path.c_str(), e.data_length,
                  static_cast<unsigned long long>(sectors),
                  static_cast<unsigned long long>(kRiffHeaderSize + sectors * kRawSectorSize),
                  e.xa ? "  XA (STR/XA)" : "");
    }
  }
  return err ? fail(*err) : 0;
}

int run_extract(int argc, char** argv) {
  Options opts(argc, argv, {"disc"}, {"raw", "overwrite", "quiet"});
  if (!opts.error().empty()) return usage_error("extract", opts.error());
  if (opts.positional().size() != 2 || !opts.value("disc"))
    return usage_error("extract", "give --disc IMAGE, the PATH on the disc and OUT");
  const std::string& path = opts.positional()[0];
  const std::string& out_path = opts.positional()[1];
  if (auto err = refuse_existing(out_path, opts.has("overwrite"))) return fail(*err);
  std::unique_ptr<StreamReader> reader;
  if (auto err = open_input(path, opts.value("disc"), reader)) return fail(*err);
  // Both the path and the disc image are compared, since writing over the image would destroy the
  // source of the copy.
  if (platform::is_input(out_path, {path, *opts.value("disc")}))
    return fail(out_path + " is one of the inputs");
  const SectorForm form = opts.has("raw") ? SectorForm::Raw2352 : SectorForm::Riff;
  const std::uint64_t count = reader->sector_count();
  // Kept apart from the writing result, because write_to returns false for a failed read and a
  // failed write alike.
  std::optional<std::string> read_error;
  // Every sector in order, one held at a time, so memory stays flat in the file's length.
  const auto each_sector = [&](const std::function<void(const RawSector&)>& put) {
    RawSector s;
    for (std::uint64_t i = 0; i < count; ++i) {
      if (!reader->read(i, s)) {
        read_error = path + ": read error at sector " + std::to_string(i);
        return false;
      }
      put(s);
    }
    return true;
  };
  // A file takes the RIFF header last; standard output, a pipe or a device cannot seek
  // back and get it first, from a pass that only reads.
  const auto write_to = [&](std::FILE* f) {
    struct stat st {};
    SectorForm body = form;
    // Anything but a regular file counts as unable to seek, and so does a handle fstat cannot
    // describe. The first pass feeds each sector to the summary to make the header, and the second
    // pass copies them.
    if (form == SectorForm::Riff && (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))) {
      authoring::RiffSummary summary;
      if (!each_sector([&](const RawSector& x) { summary.add(x); })) return false;
      const auto header = summary.header();
      if (std::fwrite(header.data(), 1, header.size(), f) != header.size()) return false;
      // Keeps the writer from adding a RIFF header of its own. form itself does not change, so the
      // closing message still names the form asked for.
      body = SectorForm::Raw2352;  // the same 2352 bytes a sector after the header
    }
    authoring::SectorFileWriter writer(f, body);
    // finish() runs only after every sector was read, so a failed read does not complete the file.
    return each_sector([&](const RawSector& x) { writer.put(x); }) && writer.finish();
  };
  if (out_path == "-") {
    // The flush brings out errors of bytes still in the buffer, which would otherwise show only
    // after success was reported.
    const bool written = write_to(stdout) && std::fflush(stdout) == 0;
    // Comes first because after a failed read errno would not describe the cause.
    if (read_error) return fail(*read_error);
    if (!written) return fail("standard output: " + system_error_text(errno));
    if (!opts.has("quiet"))
      std::fprintf(stderr, "%llu sectors of %s written to standard output (%s)\n",
                   static_cast<unsigned long long>(count), path.c_str(), sector_form_name(form));
    return 0;
  }
  const authoring::WriteError e = authoring::write_file_with(out_path, write_to);
  if (read_error) return fail(*read_error);
  if (e != authoring::WriteError::None) return fail(out_path + ": " + authoring::write_error_text(e));
  if (!opts.has("quiet"))
    std::cout << count << " sectors of " << path << " written to " << out_path << " ("
              << sector_form_name(form) << ")\n";
  return 0;
}

namespace {

// A stream file's sectors, read from it again as the image is made.
class StreamFileSectors final : public authoring::XaSectorSource {
 public:
  explicit StreamFileSectors(SectorFile file) : file_(std::move(file)) {}
  std::uint64_t count() const override { return file_.sector_count(); }
  // Resetting the index is enough, since each read names its sector and there is no file position
  // to restore.
  bool rewind() override {
    next_ = 0;
    return true;
  }
  // The index moves on even when the read fails, so a caller that wants that sector again must
  // rewind.
  bool next(RawSector& out) override { return file_.read(next_++, out); }

 private:
  SectorFile file_;
  std::uint64_t next_ = 0;
};

}  // namespace

// `psxmedia author disc OUT.cue|OUT.iso --add /DIR/NAME=FILE ...`
int run_author_disc(const std::string& out_path, const std::vector<std::string>& adds, bool overwrite) {
  if (adds.empty()) return usage_error("author", "give the disc's files with --add /DIR/NAME=FILE");
  // A bare ".iso" is refused, as something must come before the extension, and the match is
  // case-sensitive: A.ISO is not accepted.
  const bool iso = out_path.size() > 4 && out_path.compare(out_path.size() - 4, 4, ".iso") == 0;
  const bool cue = out_path.size() > 4 && out_path.compare(out_path.size() - 4, 4, ".cue") == 0;
  if (!iso && !cue) return fail(out_path + ": the image must be named .cue (BIN/CUE) or .iso");
  // A cue sheet brings a second file, so game.cue also needs game.bin to be free. The caller has
  // already tested the .cue name.
  if (cue)
    if (auto err = refuse_existing(out_path.substr(0, out_path.size() - 4) + ".bin", overwrite))
      return fail(*err);
  authoring::DiscImageBuilder builder;
  for (const auto& add : adds) {
    // The first equals sign splits the text: /A=B=C puts the file B=C at /A. Both sides must be
    // non-empty.
    const auto eq = add.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == add.size())
      return fail("--add " + add + ": expected /DIR/NAME=FILE");
    const std::string disc_path = add.substr(0, eq), file = add.substr(eq + 1);
    authoring::DiscBuildError e;
    // Stream files in any sector form become XA files; anything else an ordinary one.
    SectorFile stream;
    // The content decides, not the name. The open file moves into the builder's source, which
    // reads the sectors again later, so the file must stay unchanged until the image is written.
    if (stream.open(file) == SectorFileError::None) {
      e = builder.add_xa_file(disc_path, std::make_unique<StreamFileSectors>(std::move(stream)));
      // This failure names the local file, as the fault lies there; the other errors below name
      // the path on the disc.
      if (e == authoring::DiscBuildError::ReadFailed) return fail(file + ": read error");
    } else {
      // An ordinary file is read whole and handed to the builder as bytes.
      std::vector<std::uint8_t> bytes;
      if (!authoring::read_file(file, bytes)) return fail(file + ": cannot read the file");
      e = builder.add_file(disc_path, std::move(bytes));
    }
    if (e != authoring::DiscBuildError::None)
      return fail(disc_path + ": " + authoring::disc_build_error_text(e));
  }
  authoring::DiscBuildError e;
  std::string written = out_path;
  if (iso) {
    e = builder.write_iso(out_path);
  } else {
    const std::string bin = out_path.substr(0, out_path.size() - 4) + ".bin";
    e = builder.write_bin_cue(bin, out_path);
    // Both files are named in the message, since the image is of use only with its cue sheet.
    written = out_path + " and " + bin;
  }
  if (e != authoring::DiscBuildError::None)
    return fail(out_path + ": " + authoring::disc_build_error_text(e));
  std::cout << adds.size() << " files written to " << written << "\n";
  return 0;
}

}  // namespace psx::cli
