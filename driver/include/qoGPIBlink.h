/* The binary interface of the board driver library qoGPIBlink.
 *
 * This header is plain C so that any library built against it (our simulated
 * board, or a vendor's port) exports exactly the functions and types the
 * program binds at run time. The program never links against these
 * declarations; it resolves each function by name (see qoGPIBlink_table.h),
 * and the function-pointer types of its table are taken from here, so a
 * signature that drifts breaks the build on both sides.
 *
 * Conventions: texts are zero-terminated 8-bit strings in the system's 8-bit
 * code page; a returned text belongs to the library and stays valid only until
 * the next call. Error flags are written through a pointer; 0 is success.
 */
#ifndef QOGPIBLINK_H
#define QOGPIBLINK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define QOGPIB_CALL __stdcall
#else
#define QOGPIB_CALL
#endif

#if defined(QOGPIB_BUILDING_LIBRARY) && defined(__GNUC__)
#define QOGPIB_API __attribute__((visibility("default")))
#else
#define QOGPIB_API
#endif

/* The 61-byte record the board exchanges: the settings block and the bus log. */
typedef struct qoTRByt61 {
    uint8_t bt[61];
} qoTRByt61;

#ifdef __cplusplus
static_assert(sizeof(qoTRByt61) == 61, "qoTRByt61 must be exactly 61 bytes");
#else
_Static_assert(sizeof(qoTRByt61) == 61, "qoTRByt61 must be exactly 61 bytes");
#endif

QOGPIB_API uint8_t QOGPIB_CALL qochkusb(void);
QOGPIB_API int32_t QOGPIB_CALL qogetmver(void);
QOGPIB_API qoTRByt61 QOGPIB_CALL qoredrom61(uint8_t selector);
QOGPIB_API void QOGPIB_CALL qowrtrom61(uint8_t selector, qoTRByt61 block);
QOGPIB_API void QOGPIB_CALL qowrtdef(void);
QOGPIB_API qoTRByt61 QOGPIB_CALL qogetgrlog(void);
QOGPIB_API void QOGPIB_CALL qoadc(uint8_t *high, uint8_t *low);
QOGPIB_API void QOGPIB_CALL qogetpot(uint8_t *a, uint8_t *b, uint8_t selector);
QOGPIB_API void QOGPIB_CALL qogout(uint8_t address, const char *text, uint8_t mode);
QOGPIB_API const char *QOGPIB_CALL qoginp(uint8_t address, uint8_t a, uint8_t b);
QOGPIB_API void QOGPIB_CALL qogoutf(uint8_t address, const char *text, int16_t *flag, uint8_t mode);
QOGPIB_API const char *QOGPIB_CALL qoginpf(uint8_t address, int16_t *flag, uint8_t a, uint8_t b);
QOGPIB_API uint8_t QOGPIB_CALL qogspef(uint8_t address, int16_t *flag);
QOGPIB_API uint8_t QOGPIB_CALL qogsbr(uint8_t address, uint8_t mask);
QOGPIB_API uint8_t QOGPIB_CALL qogsbrf(uint8_t address, uint8_t mask, int16_t *flag);
QOGPIB_API void QOGPIB_CALL qogsdc(uint8_t address);
QOGPIB_API void QOGPIB_CALL qogdcl(void);
QOGPIB_API void QOGPIB_CALL qogllo(uint8_t address);
QOGPIB_API void QOGPIB_CALL qoggtl(uint8_t address);
QOGPIB_API void QOGPIB_CALL qogren(uint8_t level);
QOGPIB_API void QOGPIB_CALL qogtrg(uint8_t address);
QOGPIB_API void QOGPIB_CALL qogifc(void);

#ifdef __cplusplus
}
#endif

#endif /* QOGPIBLINK_H */
