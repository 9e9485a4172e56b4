// Settings in the per-user store: defaults on a first run, the checks of "AVIOption".
#include <gtest/gtest.h>

#include "testsupport/temp_dir.h"
#include "vidmora/core/settings.h"

namespace psx::vidmora {
namespace {

TEST(Settings, FirstRunStoresEveryDefault) {
  testsupport::TempDir dir;
  platform::UserStore store(dir.path());
  const Settings s = load_settings(store);
  const std::string key = settings_key_path();
  EXPECT_EQ(key.rfind("Software\\", 0), 0u);
  // Read back from the store and not from `s`, which shows that loading also writes the defaults.
  EXPECT_EQ(store.read_dword(key, "Gammaval").value, 100u);
  EXPECT_EQ(store.read_dword(key, "ConvSpeed").value, 1u);
  EXPECT_EQ(store.read_dword(key, "PCM").value, 1u);
  EXPECT_EQ(store.read_dword(key, "X1").value, 320u);
  // The store holds unsigned values, so -1000 is kept as its 32-bit two's complement, 4294966296.
  EXPECT_EQ(store.read_dword(key, "X4").value, static_cast<std::uint32_t>(-1000));
  EXPECT_TRUE(store.read_string(key, "LoadDir").ok());
  const auto avi = store.read_binary(key, "AVIOption");
  ASSERT_EQ(avi.value.size(), 44u);
  EXPECT_EQ(read_le32(&avi.value[4]), fourcc("DIB "));
  EXPECT_EQ(read_le32(&avi.value[20]), 0x0Eu);
  EXPECT_FALSE(s.avi.compressing());
  const auto c = s.conversion();
  EXPECT_EQ(c.mode, ConvertMode::Normal);
  EXPECT_EQ(c.gamma, 100);
  EXPECT_EQ(c.frame_rate_setting, kFrameRateAuto);
}

TEST(Settings, StoredValuesAreKeptAndBadOptionsReplaced) {
  testsupport::TempDir dir;
  platform::UserStore store(dir.path());
  const std::string key = settings_key_path();
  store.write_dword(key, "Mode", 3);
  store.write_dword(key, "Gammaval", 150);
  // 40 bytes is the wrong length for this 44-byte record, so the whole value is replaced, whatever
  // it holds.
  store.write_binary(key, "AVIOption", std::vector<std::uint8_t>(40, 0xFF));
  Settings s = load_settings(store);
  EXPECT_EQ(s.mode, 3u);
  // The unknown mode 3 stays in the settings as stored; only the conversion to ConvertMode falls
  // back to Normal.
  EXPECT_EQ(s.convert_mode(), ConvertMode::Normal);
  EXPECT_EQ(s.conversion().gamma, 150);
  EXPECT_EQ(store.read_binary(key, "AVIOption").value.size(), 44u);
  EXPECT_FALSE(s.avi.compressing());

  // A valid record loses its compressor state; one without the valid flag is replaced.
  AviOptions chosen = AviOptions::defaults();
  chosen.fcc_handler = fourcc("cvid");
  chosen.parms_size = 12;
  auto bytes = chosen.bytes();
  // Puts 12 into the stored size field directly, so the 0 expected below can only come from
  // loading.
  write_le32(&bytes[36], 12);
  store.write_binary(key, "AVIOption", bytes);
  s = load_settings(store);
  EXPECT_TRUE(s.avi.compressing());
  EXPECT_EQ(s.avi.parms_size, 0u);
  // 0x06 is the default 0x0E without bit 0x08, the valid flag. The handler is still "cvid", so
  // only the replacement of the record explains why it no longer compresses.
  write_le32(&bytes[20], 0x06);
  store.write_binary(key, "AVIOption", bytes);
  EXPECT_FALSE(load_settings(store).avi.compressing());
}

}  // namespace
}  // namespace psx::vidmora
