/*
 * Gives recorder results their texts and maps the recorder's integer codes back to results.
 */
#include "video_record/video_record_error.h"

#include "core/platform/text_forms.h"

namespace kv {

std::string VideoRecordError::message() const {
  switch (value_) {
    case success:
      return "Success";
    case alreadyRecording:
      return "Already recording";
    case notRecording:
      return "Not recording";
    case generalError:
      return "General error";
    case invalidArguments:
      return "Invalid arguments";
    case initializationFailed:
      return "Initialization failed";
  }
  // Reached only when value_ holds none of the enumerators, since each case returns.
  return "General error";
}

std::string VideoRecordError::name() const {
  switch (value_) {
    case success:
      return "success";
    case alreadyRecording:
      return "alreadyRecording";
    case notRecording:
      return "notRecording";
    case generalError:
      return "generalError";
    case invalidArguments:
      return "invalidArguments";
    case initializationFailed:
      return "initializationFailed";
  }
  return "generalError";
}

std::string VideoRecordError::toString() const { return enumText("VideoRecordError", name()); }

VideoRecordError VideoRecordError::fromCode(int code) {
  // Compares with each member's code, its negated position in the enum: -2 gives notRecording,
  // while 2 or -6 matches nothing and ends as generalError.
  for (Value value : values()) {
    if (VideoRecordError(value).code() == code) return value;
  }
  return generalError;
}

}  // namespace kv
