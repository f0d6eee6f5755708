/*
 * Reads the first line of a secret file, trimmed of its line end and trailing blanks. On POSIX it
 * first refuses any file whose group or other permission bits are set.
 */
#include "secret_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace vorlo::platform {

bool ReadSecretFile(const std::string &path, std::string &secret, std::string &error) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
#if !defined(_WIN32)
    struct stat st {};
    if (fstat(fileno(file), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        std::fclose(file);
        return false;
    }
    // Any group or other bit counts, even execute: modes 0640 and 0601 are refused, while 0600 and
    // 0400 pass.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        error = path + " may be read by its group or others; make it the owner's alone (chmod 600)";
        std::fclose(file);
        return false;
    }
#endif
    char buffer[4096];
    // Only the first 4096 bytes are read, and the line is cut at its first CR or LF, so "abc \r\n"
    // gives "abc". An empty file gives an empty secret and still returns true.
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    std::string text(buffer, n);
    text = text.substr(0, text.find_first_of("\r\n"));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    secret = std::move(text);
    return true;
}

} // namespace vorlo::platform
