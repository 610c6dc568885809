/*
 * Ties each output format's name to its writer's factory in one table, which the listing and the
 * lookup share.
 */
#include "writer.h"

namespace timelog::report {

namespace {

constexpr WriterFormat formats[] = {
    {"text", makeTextWriter},
    {"csv", makeCsvWriter},
    {"json", makeJsonWriter},
    {"html", makeHtmlWriter},
};

}  // namespace

std::span<const WriterFormat> writerFormats() { return formats; }

// Exact match, case included; null when none fits.
const WriterFormat* writerFormatNamed(std::string_view name) {
  for (const WriterFormat& format : formats) {
    if (name == format.name) return &format;
  }
  return nullptr;
}

}  // namespace timelog::report
