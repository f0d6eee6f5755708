/* A driver library that lacks one function (qogifc): the loader must refuse
 * it whole and name what is missing. */
#include <qoGPIBlink.h>
#include <string.h>

/* memset zeroes the whole block, so the returned value carries no indeterminate bytes. */
static qoTRByt61 Empty(void) {
    qoTRByt61 block;
    memset(&block, 0, sizeof block);
    return block;
}

/* The stubs only return 0, 1 or an empty text and zero their outputs; they exist so the loader
   finds these names, leaving the absent qogifc as the one name to report. */
uint8_t qochkusb(void) {
    return 1;
}
int32_t qogetmver(void) {
    return 0;
}
qoTRByt61 qoredrom61(uint8_t s) {
    (void)s;
    return Empty();
}
void qowrtrom61(uint8_t s, qoTRByt61 b) {
    (void)s;
    (void)b;
}
void qowrtdef(void) {}
qoTRByt61 qogetgrlog(void) {
    return Empty();
}
void qoadc(uint8_t *h, uint8_t *l) {
    *h = 0;
    *l = 0;
}
void qogetpot(uint8_t *a, uint8_t *b, uint8_t s) {
    (void)s;
    *a = 0;
    *b = 0;
}
void qogout(uint8_t a, const char *t, uint8_t m) {
    (void)a;
    (void)t;
    (void)m;
}
const char *qoginp(uint8_t a, uint8_t x, uint8_t y) {
    (void)a;
    (void)x;
    (void)y;
    /* Returns a string literal, which stays valid after the call, unlike a local buffer. */
    return "";
}
void qogoutf(uint8_t a, const char *t, int16_t *f, uint8_t m) {
    (void)a;
    (void)t;
    (void)m;
    *f = 0;
}
const char *qoginpf(uint8_t a, int16_t *f, uint8_t x, uint8_t y) {
    (void)a;
    (void)x;
    (void)y;
    *f = 0;
    return "";
}
uint8_t qogspef(uint8_t a, int16_t *f) {
    (void)a;
    *f = 0;
    return 0;
}
uint8_t qogsbr(uint8_t a, uint8_t m) {
    (void)a;
    (void)m;
    return 0;
}
uint8_t qogsbrf(uint8_t a, uint8_t m, int16_t *f) {
    (void)a;
    (void)m;
    *f = 0;
    return 0;
}
void qogsdc(uint8_t a) {
    (void)a;
}
void qogdcl(void) {}
void qogllo(uint8_t a) {
    (void)a;
}
void qoggtl(uint8_t a) {
    (void)a;
}
void qogren(uint8_t l) {
    (void)l;
}
/* qogtrg is the last stub here; no qogifc follows, and the loader test expects that name in its
   error. */
void qogtrg(uint8_t a) {
    (void)a;
}
