#pragma once

#include <QString>
#include <stdexcept>

namespace velora {

// Base of every exception the system throws; streams carry these inside std::exception_ptr.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    explicit Error(const std::string& message) : std::runtime_error(message) {}
    explicit Error(const char* message) : std::runtime_error(message) {}

    QString message() const { return QString::fromStdString(what()); }
};

// Describes an exception_ptr for console lines; empty pointer gives an empty text.
QString describe(const std::exception_ptr& error);

} // namespace velora
