#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlo::platform {

// Why a window cannot be opened here, in one line for the operator, or
// nothing when a display (or a display-less Qt platform such as offscreen)
// is available. Checked before the toolkit starts, because the toolkit
// aborts the process when it finds no display.
std::optional<std::string> MissingDisplayReason(std::string_view programPath);

} // namespace vorlo::platform
