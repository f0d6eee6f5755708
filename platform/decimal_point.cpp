/*
 * Returns the decimal point that Qt reports for the system locale.
 */
#include "decimal_point.h"

#include <QLocale>

namespace vorlo::platform {

QString DecimalSeparator() {
    return QLocale::system().decimalPoint();
}

} // namespace vorlo::platform
