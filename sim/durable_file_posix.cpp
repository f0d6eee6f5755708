/*
 * Implements durable replacement and the user state folder with POSIX calls. ReplaceDurably writes
 * the bytes to a uniquely named sibling file, syncs and closes it, renames it over the target, and
 * then syncs the folder. If anything fails up to and including the rename, it removes the
 * temporary file and reports the failing step with its errno. UserStateFolder builds
 * ~/.local/state from HOME.
 */
#include "durable_file.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace vorlo::sim {
namespace {

// Loops because write may store fewer bytes than asked. An interrupted call is retried; any other
// error returns false with errno still set.
bool WriteAll(int fd, const unsigned char *data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

FileFailure Failure(std::string step, int err) {
    return {std::move(step), std::error_code(err, std::generic_category())};
}

} // namespace

std::optional<FileFailure> ReplaceDurably(const std::filesystem::path &file,
                                          const unsigned char *data, std::size_t size) {
    // mkstemp replaces the six X's in place with a unique suffix, so afterwards temp names the
    // file it created.
    std::string temp = file.string() + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return Failure("creating a temporary file", errno);
    bool written = WriteAll(fd, data, size) && ::fsync(fd) == 0;
    // errno is read at once so that close cannot overwrite the write or fsync error. A close
    // failure counts only if the writing itself succeeded.
    int err = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        err = errno;
    }
    if (!written) {
        ::unlink(temp.c_str());
        return Failure("writing", err);
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        err = errno;
        ::unlink(temp.c_str());
        return Failure("renaming the temporary file", err);
    }
    // Make the rename itself durable.
    int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or synced is not reported, because the new content is already
    // in place by then.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> UserStateFolder() {
    const char *home = std::getenv("HOME");
    if (home == nullptr || *home == '\0')
        return std::nullopt;
    std::filesystem::path p(home);
    if (!p.is_absolute())
        return std::nullopt;
    return p / ".local" / "state";
}

} // namespace vorlo::sim
