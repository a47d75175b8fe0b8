// Messages reach the engine's routine formatted, bounded to 255 characters,
// and engine texts are never taken as formats.
#include <gtest/gtest.h>

#include <string>

#include "kwD3D8Context.h"
#include "kwDriverEntry.h"

namespace {

// Drives the context's message path with a recording routine: reportMessage and reportText are
// expected to end in recordMessage, which keeps the latest text and counts the calls. Both globals
// outlive a test, so SetUp resets them before it makes the driver, and TearDown destroys the
// driver again.
std::string received;
int calls = 0;

void recordMessage(const char* text) {
  received = text;
  ++calls;
}

class MessageRoutine : public ::testing::Test {
 protected:
  void SetUp() override {
    received.clear();
    calls = 0;
    context = static_cast<kwCD3D8Context*>(kwDriverEntry(true));
    ASSERT_NE(context, nullptr);
  }
  void TearDown() override { kwDriverEntry(false); }

  kwCD3D8Context* context = nullptr;
};

TEST_F(MessageRoutine, FormatsIntoTheRegisteredRoutine) {
  context->setMessageCallback(recordMessage);
  reportMessage(context, "State stack %s!! %d", "overflow", 7);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(received, "State stack overflow!! 7");
}

TEST_F(MessageRoutine, WithoutRoutineNothingHappens) {
  context->setMessageCallback(recordMessage);
  context->setMessageCallback(nullptr);
  reportMessage(context, "State stack underflow!!");
  EXPECT_EQ(calls, 0);
}

TEST_F(MessageRoutine, LongMessageIsCutTo255Characters) {
  context->setMessageCallback(recordMessage);
  const std::string longText(300, 'x');
  reportMessage(context, "%s", longText.c_str());
  EXPECT_EQ(received, std::string(255, 'x'));
}

// The text comes without arguments, so using it as a format would make %s read, and %n write,
// through arguments that do not exist.
TEST_F(MessageRoutine, EngineTextIsPrintedLiterally) {
  context->setMessageCallback(recordMessage);
  reportText(context, "100% done %s %n");
  EXPECT_EQ(received, "100% done %s %n");
}

}  // namespace
