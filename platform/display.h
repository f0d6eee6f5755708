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

// The same check, keeping the connection it made to the X server open until
// Release (or destruction). Held until the toolkit has connected, it spares
// the toolkit a wait: a server with no other client resets when the last one
// leaves, and the next connection waits for the reset to finish.
class TDisplayProbe {
public:
    explicit TDisplayProbe(std::string_view programPath);
    ~TDisplayProbe();
    TDisplayProbe(const TDisplayProbe &) = delete;
    TDisplayProbe &operator=(const TDisplayProbe &) = delete;

    const std::optional<std::string> &MissingReason() const { return reason_; }
    void Release();

private:
    std::optional<std::string> reason_;
    void *library_ = nullptr;
    void *connection_ = nullptr;
};

} // namespace vorlo::platform
