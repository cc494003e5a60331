#pragma once

#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

// An application/x-www-form-urlencoded body with the fields in the given order.
QByteArray formEncode(const std::vector<std::pair<QString, QString>>& fields);
