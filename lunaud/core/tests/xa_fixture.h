// XA files laid out sector by sector for the player's tests: audio sectors of chosen
// channels (real ADPCM, a different tone per channel), movie sectors and other sectors,
// written as RIFF/CDXA.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "authoring/stream_writer.h"
#include "authoring/xa_encoder.h"
#include "formats/sector.h"
#include "formats/xa_adpcm_zorvel.h"

namespace psx::lunaud::testing {

inline constexpr int kMovie = -1;  // a video sector
inline constexpr int kOther = -2;  // neither video nor audio

inline constexpr std::uint8_t kStereo37800 = 0x01;
inline constexpr std::uint8_t kMono37800 = 0x00;
inline constexpr std::uint8_t kStereo18900 = 0x05;

inline RawSector blank_sector(std::uint8_t channel, std::uint8_t submode, std::uint8_t coding) {
  RawSector s;
  std::copy(kSyncPattern.begin(), kSyncPattern.end(), s.bytes.begin());
  s.bytes[15] = 2;
  const XaSubheader sub{1, channel, submode, coding};
  sub.store(s.bytes.data() + kSubheaderOffset);
  sub.store(s.bytes.data() + kSubheaderOffset + 4);
  return s;
}

// Sectors for a layout: channel numbers for audio sectors, kMovie, kOther.
class XaFixture {
 public:
  explicit XaFixture(std::vector<int> layout, std::uint8_t coding = kStereo37800) : coding_(coding) {
    const bool stereo = (coding & 1) != 0;
    std::map<int, authoring::XaEncoder> encoders;
    std::map<int, std::size_t> done;
    for (const int entry : layout) {
      if (entry == kMovie) {
        RawSector s = blank_sector(1, 0x48, 0);
        StrSectorHeader h;
        h.status = StrSectorHeader::kStatus;
        h.type = StrSectorHeader::kTypeMdec;
        h.sector_count = 1;
        h.store(s.user_data());
        sectors.push_back(s);
      } else if (entry == kOther) {
        sectors.push_back(blank_sector(0, 0x20, 0));
      } else {
        auto [it, fresh] = encoders.try_emplace(entry, stereo);
        const std::size_t frames = stereo ? 2016 : 4032;
        std::vector<std::int16_t> pcm(frames * (stereo ? 2 : 1));
        const double step = 0.01 * (entry + 1);  // a tone of its own per channel
        for (std::size_t i = 0; i < pcm.size(); ++i) {
          const double t = static_cast<double>(done[entry] * pcm.size() + i);
          pcm[i] = static_cast<std::int16_t>(12000 * std::sin(t * step));
        }
        ++done[entry];
        const authoring::XaSectorData data = it->second.encode_sector(pcm);
        RawSector s = blank_sector(static_cast<std::uint8_t>(entry), 0x64, coding);
        std::copy(data.begin(), data.end(), s.user_data());
        sectors.push_back(s);
      }
    }
  }

  void write(const std::filesystem::path& path) const {
    authoring::write_sector_file(path.string(), sectors, SectorForm::Riff);
  }

  // What the player should hand the device for the sectors [first, end) of `channel`,
  // with the history starting at 0.
  std::vector<std::int16_t> decoded(int channel, std::size_t first = 0,
                                    std::size_t end = static_cast<std::size_t>(-1)) const {
    xa::zorvel::SoundHistory history;
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> pcm(xa::kSamplesPerSector);
    for (std::size_t i = first; i < sectors.size() && i < end; ++i) {
      const RawSector& s = sectors[i];
      if (!is_audio_sector(s) || s.subheader().channel != channel) continue;
      xa::zorvel::decode_audio_sector(
          std::span<const std::uint8_t, xa::kSoundGroupsSize>(s.user_data(), xa::kSoundGroupsSize),
          (coding_ & 1) ? 2 : 1, history, std::span<std::int16_t, xa::kSamplesPerSector>(pcm));
      out.insert(out.end(), pcm.begin(), pcm.end());
    }
    return out;
  }

  // Sector numbers of `channel`'s audio sectors.
  std::vector<std::uint32_t> sectors_of(int channel) const {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < sectors.size(); ++i)
      if (is_audio_sector(sectors[i]) && sectors[i].subheader().channel == channel)
        out.push_back(static_cast<std::uint32_t>(i));
    return out;
  }

  std::vector<RawSector> sectors;

 private:
  std::uint8_t coding_;
};

// `periods` repetitions of `period`.
inline std::vector<int> repeat(const std::vector<int>& period, int periods) {
  std::vector<int> out;
  for (int i = 0; i < periods; ++i) out.insert(out.end(), period.begin(), period.end());
  return out;
}

}  // namespace psx::lunaud::testing
