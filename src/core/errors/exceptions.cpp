#include "core/errors/exceptions.h"

namespace kv {

Failure failureFromDataException(const DataException& exception) {
  if (dynamic_cast<const CacheException*>(&exception)) return ProfileFailure(exception.message());
  return ServerFailure(exception.message());
}

}  // namespace kv
