// The number reader and the number text on any bytes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "value_text.h"

using namespace timelog;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (Precision precision : {Precision::single, Precision::dual}) {
    NumberReading reading = scanNumber(text, 0, precision);
    if (reading.end > size) std::abort();
    if (reading.overflow) continue;
    double magnitude = std::fabs(reading.value);
    if (!std::isfinite(reading.value) || magnitude >= std::ldexp(1.0, 127)) std::abort();
    if (magnitude != 0 && magnitude < std::ldexp(1.0, -128)) std::abort();
    if (precision == Precision::single) {
      Number x = Number::round(reading.value);
      if (x.value() != reading.value) std::abort();  // already a number
      // Its text reads back to within the seven digits it keeps.
      std::string shown = numberText(x);
      NumberReading again = scanNumber(shown, 0, Precision::dual);
      if (again.overflow || again.end != shown.size()) std::abort();
      if (std::fabs(again.value - x.value()) > std::fabs(x.value()) * 6e-7) std::abort();
    }
  }
  return 0;
}
