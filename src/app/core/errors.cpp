/*
 * Turns a caught failure into text: a std::exception's what(), else "unknown error".
 */
#include "core/errors.h"

QString describeError(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
