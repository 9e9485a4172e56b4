// Vidmora's block reading on the fast path: the same bits, values and failures as
// read_block (mdec_block.h), its own DC before the shared pair-lookup AC reading.
#pragma once

#include <cstdint>

#include "formats/mdec_entropy.h"
#include "formats/mdec_fast_reader.h"
#include "formats/mdec_stream_bits.h"
#include "vidmora/core/mdec_block.h"

namespace psx::vidmora {

using mdec::copy_bitstream;
using mdec::StreamBits;

// read_block on StreamBits, for the sinks of mdec::decode_ac_fast.
template <class Sink>
bool read_block_fast(StreamBits& bits, int version, Component component, DcPredictors& dc, Sink& sink) {
  // Read in place: the caller holds the reader in locals, and a copy here came back to it
  // through the stack, a 16-byte load of separate 8-byte stores that stalled every block.
  StreamBits& r = bits;
  r.refill();
  std::int16_t dc_value = 0;
  bool ended = false;
  // The 10-bit DC is read here and the others on a copy: a reader whose address is taken
  // would leave the registers.
  bool dc_read = true;
  if (version < 3) {
    dc_value = mdec::sign_extend<10>(r.read(10));
  } else {
    StreamBits copy = r;
    dc_read = read_dc(copy, version, component, dc, dc_value);
    r = copy;
  }
  if (dc_read) {
    sink.dc(dc_value);
    ended = mdec::decode_ac_fast(r, sink) == mdec::AcStatus::kBlockEnded;
    if (!ended) r.skip(mdec::kInvalidZeroRun);
  }
  return ended;
}

}  // namespace psx::vidmora
