// Stands in for a system that lacks the CP932 converter: preloaded into the
// program, it refuses every conversion that names that code page.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <iconv.h>
#include <string.h>

iconv_t iconv_open(const char *to, const char *from) {
    if (strstr(to, "932") != NULL || strstr(from, "932") != NULL) {
        errno = EINVAL;
        return (iconv_t)-1;
    }
    iconv_t (*next)(const char *, const char *) =
        (iconv_t(*)(const char *, const char *))dlsym(RTLD_NEXT, "iconv_open");
    return next(to, from);
}
