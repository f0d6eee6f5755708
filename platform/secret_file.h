#pragma once

#include <string>

namespace vorlo::platform {

// Reads a file holding a secret (the board host's token): its first line,
// without the line end and trailing blanks. On POSIX a file that its group or
// others may read is refused: whoever can read it can command the bus.
bool ReadSecretFile(const std::string &path, std::string &secret, std::string &error);

} // namespace vorlo::platform
