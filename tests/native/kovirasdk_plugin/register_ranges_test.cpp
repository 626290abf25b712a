// The simulated SDK refuses the same register arguments as the application's SDK service.
#include "sim_fixture.h"
#include "support/i2c_argument_cases.h"

namespace kvtest {
namespace {

class SimRegisterRangesTest : public SimTest {};

// Writes answer the status -4; reads an INVALID_ARGUMENT error.
bool refusedAsInvalid(const std::string& method, const kv::MethodReply& reply) {
  if (method.find("Write") != std::string::npos) return reply.isValue() && reply.value == json(invalidArgument);
  return reply.kind == kv::MethodReply::Kind::error && reply.error.code == "INVALID_ARGUMENT";
}

TEST_F(SimRegisterRangesTest, RefusesExactlyTheValuesOutsideTheRanges) {
  const int64_t handle = openCamera(kUsbCamera);
  for (const auto& c : i2cArgumentCases()) {
    json arguments = json::object();
    arguments["handleId"] = handle;
    for (const auto& [key, value] : c.arguments.items()) arguments[key] = value;
    const kv::MethodReply reply = call(c.method, arguments);
    EXPECT_EQ(refusedAsInvalid(c.method, reply), !c.accepted)
        << c.name << ": " << (reply.isValue() ? reply.value.dump() : reply.error.code);
  }
}

}  // namespace
}  // namespace kvtest
