#pragma once

#include <exception>
#include <string>

#include "core/errors/failures.h"

namespace kv {

// An exception of the data layer, carrying one message.
class DataException : public std::exception {
 public:
  const std::string& message() const { return message_; }
  // "<kind>: <message>".
  const char* what() const noexcept override { return text_.c_str(); }

 protected:
  DataException(const char* kind, std::string message) : message_(std::move(message)), text_(kind) {
    // Appended in place: GCC 12 takes `std::string + const char*` here for a write past the
    // string's buffer at -O2 (its bug 105329, a false -Warray-bounds).
    text_ += ": ";
    text_ += message_;
  }

 private:
  std::string message_;
  std::string text_;
};

// Raised by the data sources that fetch from the network or load catalogue assets.
class ServerException : public DataException {
 public:
  explicit ServerException(std::string message) : DataException("ServerException", std::move(message)) {}
};

// Raised by the data source of the profile store file.
class CacheException : public DataException {
 public:
  explicit CacheException(std::string message) : DataException("CacheException", std::move(message)) {}
};

// The failure a repository makes of a data-layer exception, with the same message:
// ServerException -> ServerFailure, CacheException -> ProfileFailure.
Failure failureFromDataException(const DataException& exception);

}  // namespace kv
