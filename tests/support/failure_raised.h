// The failure an action raises, if any.
#pragma once

#include <optional>

#include "failure.h"

namespace timelog::testing {

template <typename Action>
std::optional<FailureKind> failureRaised(Action&& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.kind;
  }
  return std::nullopt;
}

}  // namespace timelog::testing
