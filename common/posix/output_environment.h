// What the environment says of the output, for every program: NO_COLOR set
// and not empty asks for no colours; TERM unset, empty or "dumb" names a
// terminal that takes no cursor placement.
#pragma once

namespace timelog {

bool coloursWanted();
bool dumbTerminal();

}  // namespace timelog
