#pragma once

#include <QString>

namespace vorlo::platform {

// The decimal separator of the user's regional number settings, read afresh
// on every call so that a change of settings shows at the next rendering.
QString DecimalSeparator();

} // namespace vorlo::platform
