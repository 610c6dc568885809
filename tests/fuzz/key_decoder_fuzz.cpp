// The key decoder on any bytes, split into reads at any places and times.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "key_decoder.h"

using namespace timelog;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyDecoder decoder(0x7F);
  std::int64_t now = 0;
  std::size_t i = 0;
  std::size_t keys = 0;
  while (i < size) {
    // Each read: a length byte, a delay byte, then the bytes.
    std::size_t length = data[i] % 8 + 1;
    std::int64_t delay = (i + 1 < size ? data[i + 1] : 0) * 1'000'000;
    i += 2;
    std::string bytes(reinterpret_cast<const char*>(data + std::min(i, size)), std::min(length, size - std::min(i, size)));
    i += length;
    now += delay;
    decoder.feed(bytes, now);
    while (auto k = decoder.next(now)) {
      if (*k < 0 || (*k > key::unknown && (*k < key::combining || *k > key::lastCombining))) std::abort();
      ++keys;
    }
  }
  // Long after the last byte, everything has become keys.
  while (auto k = decoder.next(now + 2 * sequenceTimeoutNanos)) {
    if (*k < 0 || (*k > key::unknown && (*k < key::combining || *k > key::lastCombining))) std::abort();
    ++keys;
  }
  if (!decoder.empty() || keys > size) std::abort();
  return 0;
}
