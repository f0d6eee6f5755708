/*
 * Lists the 22 driver functions once, as an X-macro taking a per-name macro, and expands that list
 * into a struct of function pointers and a compile-time count. Any other code that needs one entry
 * per function can expand the same list with its own macro, so its entries follow this order and
 * set. The table holds only pointers, all null until something assigns them; nothing here binds or
 * calls them.
 */
#pragma once

#include <qoGPIBlink.h>

// The 22 functions of the board driver library, in one list so that the table,
// the loader and the test fakes can never disagree about them.
#define QOGPIB_FUNCTIONS(X)                                                                        \
    X(qochkusb)                                                                                    \
    X(qogetmver)                                                                                   \
    X(qoredrom61)                                                                                  \
    X(qowrtrom61)                                                                                  \
    X(qowrtdef)                                                                                    \
    X(qogetgrlog)                                                                                  \
    X(qoadc)                                                                                       \
    X(qogetpot)                                                                                    \
    X(qogout)                                                                                      \
    X(qoginp)                                                                                      \
    X(qogoutf)                                                                                     \
    X(qoginpf)                                                                                     \
    X(qogspef)                                                                                     \
    X(qogsbr)                                                                                      \
    X(qogsbrf)                                                                                     \
    X(qogsdc)                                                                                      \
    X(qogdcl)                                                                                      \
    X(qogllo)                                                                                      \
    X(qoggtl)                                                                                      \
    X(qogren)                                                                                      \
    X(qogtrg)                                                                                      \
    X(qogifc)

// The bound library: one pointer per function, called as `drv.qochkusb()`.
// Either all 22 are set or the table is not handed out at all.
struct TQoGPIBlink {
// Each member takes the pointer type of the C declaration with the same name, so a signature
// change in qoGPIBlink.h changes the member's type with it. The null default lets code check
// whether an entry was ever bound.
#define QOGPIB_MEMBER(name) decltype(&::name) name = nullptr;
    QOGPIB_FUNCTIONS(QOGPIB_MEMBER)
#undef QOGPIB_MEMBER
};

// The count expands to "0 +1 +1 …" with one +1 per listed name, so 22 names give 22.
inline constexpr int kQoGPIBFunctionCount = 0
#define QOGPIB_COUNT(name) +1
    QOGPIB_FUNCTIONS(QOGPIB_COUNT)
#undef QOGPIB_COUNT
    ;
// Adding a name to the list or removing one fails to compile here until this number is changed
// too.
static_assert(kQoGPIBFunctionCount == 22);
static_assert(sizeof(qoTRByt61) == 61);
