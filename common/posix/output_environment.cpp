/*
 * Answers two questions about the output from environment variables, where an empty value counts
 * as an unset one.
 */
#include "output_environment.h"

#include <cstdlib>
#include <cstring>

namespace timelog {

bool coloursWanted() {
  const char* noColour = std::getenv("NO_COLOR");
  return noColour == nullptr || *noColour == '\0';
}

bool dumbTerminal() {
  const char* term = std::getenv("TERM");
  return term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
}

}  // namespace timelog
