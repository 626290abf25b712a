#include "core/errors/failures.h"

namespace kv {

std::string Failure::kindName(Kind kind) {
  switch (kind) {
    case Kind::cacheFailure:
      return "CacheFailure";
    case Kind::cameraFailure:
      return "CameraFailure";
    case Kind::cameraHandleFailure:
      return "CameraHandleFailure";
    case Kind::profileFailure:
      return "ProfileFailure";
    case Kind::serverFailure:
      return "ServerFailure";
    case Kind::simulationFailure:
      return "SimulationFailure";
    case Kind::validationFailure:
      return "ValidationFailure";
  }
  return "Failure";
}

}  // namespace kv
