#pragma once

#include <exception>

#include <QString>

// The text form of a caught failure, for console lines and messages.
QString describeError(const std::exception_ptr& failure);
